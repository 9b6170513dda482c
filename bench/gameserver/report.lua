-- Prints one machine-readable line at the end of a wrk run:
--   result REQUESTS_PER_S P50_MS P99_MS REQUESTS ERRORS
-- (errors: connect, read, write and time-out errors, and HTTP statuses other than 2xx/3xx)
done = function(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("result %.1f %.2f %.2f %d %d\n",
    summary.requests / (summary.duration / 1e6), latency:percentile(50) / 1000,
    latency:percentile(99) / 1000, summary.requests,
    e.connect + e.read + e.write + e.timeout + e.status))
end
