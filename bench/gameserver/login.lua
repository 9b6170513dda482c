-- Logins with the right password from every agent in turn, each one a full password hash.
dofile(os.getenv("BENCH_DIR") .. "/report.lua")
local agents = tonumber(os.getenv("AGENTS") or "200")
local counter = 0

request = function()
  counter = counter + 1
  return wrk.format("GET", "/cp/api/login.php?method=login&uname=agent" .. (counter % agents) ..
    "&pass=bench-pass&deviceid=bench&devicetype=bench")
end
