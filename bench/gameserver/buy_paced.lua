-- Purchases as buy.lua, offered at RATE per second in all (THREADS from the runner): each
-- wrk thread (one Lua state for all its connections) sends on a schedule of its own, one
-- purchase every THREADS / RATE seconds on whichever of its connections is free, so this
-- measures the latency of a purchase at that load rather than the most the server takes.
dofile(os.getenv("BENCH_DIR") .. "/buy.lua")
local ffi = require("ffi")
ffi.cdef [[
  typedef struct { long tv_sec; long tv_nsec; } bench_timespec;
  int clock_gettime(int clock, bench_timespec *t);
]]
local rate = tonumber(os.getenv("RATE") or "2000")
local threads = tonumber(os.getenv("THREADS") or "4")
local gap = 1000 * threads / rate
local t = ffi.new("bench_timespec")
local function now()
  ffi.C.clock_gettime(1, t) -- CLOCK_MONOTONIC
  return tonumber(t.tv_sec) * 1000 + tonumber(t.tv_nsec) / 1e6
end
local due = nil

delay = function()
  local n = now()
  if due == nil then
    due = n + math.random() * gap -- the threads start apart
  else
    due = due + gap
  end
  if due < n then due = n end
  return due - n
end
