#pragma once
// What a start-up probe prints at its first frame on screen: "first-frame <CLOCK_MONOTONIC
// ns> <peak resident KiB so far>". The peak is read there, so work a program starts after
// its first frame (the terminal's login routines) is not counted as start-up.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

inline void printFirstFrame()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long peakKb = 0;
    if (FILE *f = fopen("/proc/self/status", "r")) {
        char line[256];
        while (fgets(line, sizeof line, f))
            if (strncmp(line, "VmHWM:", 6) == 0)
                peakKb = atol(line + 6);
        fclose(f);
    }
    printf("first-frame %lld %ld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec, peakKb);
    fflush(stdout);
}
