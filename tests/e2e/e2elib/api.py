"""The game server's own answers, read over HTTPS with the run's CA, so that the road can
compare what the terminal shows with what the server holds."""

import json
import ssl
import urllib.parse
import urllib.request


class GameServer:
    def __init__(self, base_url, ca_file):
        self.base = base_url
        self.ctx = ssl.create_default_context(cafile=ca_file)
        self.ctx.minimum_version = ssl.TLSVersion.TLSv1_2

    def get(self, script, **params):
        url = self.base + script + "?" + urllib.parse.urlencode(params)
        with urllib.request.urlopen(url, context=self.ctx, timeout=15) as r:
            return json.loads(r.read().decode())

    def details(self, user, game="12card"):
        return self.get(game + "api.php", method="gameid", uname=user)

    def results(self, game="12card"):
        return self.get(game + "api.php", method="getresult")

    def balance(self, user, game="12card"):
        return self.get(game + "api.php", method="getbalance", uname=user)

    def tickets(self, user, game="12card"):
        return self.get(game + "api.php", method="getusertickets", dealer=user)

    def report(self, user, start, end, game="12card"):
        return self.get(game + "api.php", method="getreport", player=user, startdate=start,
                        endate=end)
