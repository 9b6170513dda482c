-- Purchases from many agents at once: each request is a Number ticket of 1 point for
-- the open draw, from the next agent in turn. AGENTS and INTERVAL come from the runner.
if not done then dofile(os.getenv("BENCH_DIR") .. "/report.lua") end
local agents = tonumber(os.getenv("AGENTS") or "200")
local interval = tonumber(os.getenv("INTERVAL") or "3600")
local counter = 0
local gid = (math.floor(os.time() / interval) + 1) * interval

request = function()
  counter = counter + 1
  local agent = "agent" .. (counter % agents)
  local path = "/cp/api/numberapi.php?method=buyticket&player=" .. agent .. "&gameid=" .. gid ..
    "&no1=1&no2=0&no3=0&no4=0&no5=0&no6=0&no7=0&no8=0&no9=0&no10=0&no11=0&no12=0&total=1"
  return wrk.format("GET", path)
end
