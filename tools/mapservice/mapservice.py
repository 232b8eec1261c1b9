#!/usr/bin/env python3
"""Local stand-in of the map service, on 127.0.0.1 only.

Serves, on a plain HTTP port, an HTTPS port (certificate given) and optionally a second HTTPS
port with an untrusted certificate:
  GET /maps/api/js?key=...&sensor=false       the small map script library of maplib.js
  GET /broken/maps/api/js?...                 a script library that does not run (a syntax error)
  GET /maps/api/place/autocomplete/xml?...    answer of fixtures/index.json "autocomplete"[input]
  GET /maps/api/geocode/xml?...               answer of "geocode"["address=<a>"] or ["latlng=<ll>"]
  GET /Moi.png                                a 30 x 30 marker picture
  GET /lab.html?out=<address>                 a laboratory's web page with one link (id "out")
                                              to the given address
  GET /__requests                             JSON list of every request target received so far
                                              (path and query exactly as sent), oldest first
  GET /__reset                                forgets the recorded requests
Unknown places get an answer with status ZERO_RESULTS, or with --any-place (the local cloud's
choice, for trying the program by hand) a made-up but plausible answer for any text: the
countries whose names start with the typed text (or the typed text itself as a country), and
for any street, city or country an address "<number> <Street>, <postal code> <City>, <Country>"
built from the typed parts, with a postal code and a position that depend only on the text, so
that the same text always gets the same answer and the answer's own text finds itself again.
A click on the map gets a made-up street near the clicked position. An index entry may name a
delay ("delay": {"<key>": milliseconds}) so that tests can make one answer arrive late.
The fixture folder is read again on every request (tests may add their own folder with
--fixtures).

Usage: mapservice.py --http PORT [--https PORT --cert F --key F] [--untrusted PORT
       --ucert F --ukey F] [--fixtures DIR] [--any-place] [--exit-with-stdin]
Port 0 picks a free port; the line "mapservice ready http=P https=P untrusted=P" tells which."""
import argparse
import base64
import hashlib
import html
import http.server
import json
import os
import re
import ssl
import sys
import threading
import time
import unicodedata
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ZERO = (b'<?xml version="1.0" encoding="UTF-8"?>\n<GeocodeResponse>\n <status>ZERO_RESULTS</status>\n'
        b'</GeocodeResponse>\n')
# 1 x 1 blue pixel; the page scales it to 30 x 30.
PNG = base64.b64decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA"
                       "60e6kgAAAABJRU5ErkJggg==")

# Made-up answers (--any-place): a few countries with a position, a postal code length and known
# cities (with their postal codes).
COUNTRIES = [
    ("France", "FR", 46.6, 2.4, 5, {"Paris": "75001", "Lyon": "69001", "Marseille": "13001", "Toulouse": "31000",
                                    "Nice": "06000", "Nantes": "44000", "Strasbourg": "67000", "Montpellier": "34000",
                                    "Bordeaux": "33000", "Lille": "59000", "Rennes": "35000", "Brest": "29200"}),
    ("Belgique", "BE", 50.6, 4.6, 4, {"Bruxelles": "1000", "Liège": "4000", "Namur": "5000", "Gand": "9000"}),
    ("Suisse", "CH", 46.8, 7.4, 4, {"Genève": "1201", "Lausanne": "1003", "Berne": "3011", "Zurich": "8001"}),
    ("Luxembourg", "LU", 49.6, 6.1, 4, {"Luxembourg": "1009", "Esch-sur-Alzette": "4002"}),
    ("Canada", "CA", 46.0, -72.0, 6, {"Montréal": "H2Y 1C6", "Québec": "G1R 4P5", "Ottawa": "K1P 1J1"}),
    ("Espagne", "ES", 40.2, -3.7, 5, {"Madrid": "28013", "Barcelone": "08002", "Valence": "46002"}),
    ("Italie", "IT", 42.8, 12.5, 5, {"Rome": "00184", "Milan": "20121", "Turin": "10121"}),
    ("Allemagne", "DE", 51.0, 10.3, 5, {"Berlin": "10117", "Munich": "80331", "Cologne": "50667"}),
    ("Portugal", "PT", 39.6, -8.0, 4, {"Lisbonne": "1100", "Porto": "4000"}),
    ("Royaume-Uni", "GB", 52.5, -1.5, 6, {"Londres": "SW1A 1AA", "Manchester": "M1 1AE"}),
    ("Maroc", "MA", 32.0, -6.8, 5, {"Casablanca": "20000", "Rabat": "10000", "Marrakech": "40000"}),
    ("Tunisie", "TN", 35.0, 9.5, 4, {"Tunis": "1000", "Sfax": "3000"}),
    ("Algérie", "DZ", 35.5, 3.0, 5, {"Alger": "16000", "Oran": "31000"}),
    ("Sénégal", "SN", 14.5, -14.5, 5, {"Dakar": "10200"}),
    ("Côte d'Ivoire", "CI", 7.5, -5.5, 5, {"Abidjan": "01000"}),
    ("États-Unis", "US", 39.5, -98.5, 5, {"New York": "10007", "Boston": "02108", "Chicago": "60602"}),
]
STREETS = ["Rue de la République", "Avenue Jean Jaurès", "Rue Victor Hugo", "Boulevard Pasteur", "Rue des Lilas",
           "Place de la Mairie", "Rue du Moulin", "Avenue de la Gare"]


def folded(text):
    """The text without accents, case or outer blanks, for comparing place names."""
    decomposed = unicodedata.normalize("NFKD", text.strip().lower())
    return "".join(c for c in decomposed if not unicodedata.combining(c))


def clean(text):
    """Text safe in an XML element without escaping (the program compares the raw text)."""
    text = text.replace("&", " et ")
    text = re.sub(r"[<>\x00-\x1f]", " ", text)
    return re.sub(r"\s+", " ", text).strip(" ,")


def digest(text, modulo):
    return int(hashlib.sha256(text.encode("utf-8")).hexdigest()[:12], 16) % modulo


def country_of(name):
    for c in COUNTRIES:
        if folded(c[0]) == folded(name) or folded(c[1]) == folded(name):
            return c
    return None


def capitalised(text):
    return text[:1].upper() + text[1:]


def postal_code(country, city):
    entry = country_of(country)
    for known, code in (entry[5] if entry else {}).items():
        if folded(known) == folded(city):
            return code
    length = entry[4] if entry else 5
    return str(digest(folded(city + "|" + country), 10 ** length)).zfill(length)


def component(long_name, short_name, *types):
    t = "".join(f"<type>{x}</type>" for x in types)
    return (f"  <address_component>\n   <long_name>{long_name}</long_name>\n"
            f"   <short_name>{short_name}</short_name>\n   {t}\n  </address_component>\n")


def geocode_answer(formatted, parts, lat, lng, kind):
    body = "".join(component(*p) for p in parts)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<GeocodeResponse>\n <status>OK</status>\n <result>\n'
            f"  <type>{kind}</type>\n  <formatted_address>{formatted}</formatted_address>\n{body}"
            f"  <geometry>\n   <location>\n    <lat>{lat:.7f}</lat>\n    <lng>{lng:.7f}</lng>\n   </location>\n"
            "   <location_type>ROOFTOP</location_type>\n  </geometry>\n"
            f"  <place_id>stand-in-{digest(formatted, 16 ** 10):010x}</place_id>\n </result>\n</GeocodeResponse>\n"
            ).encode("utf-8")


def any_address(text, components):
    """A plausible address for any text: "<street>, <postal code> <City>, <Country>"."""
    parts = [clean(p) for p in text.split(",")]
    parts = [p for p in parts if p]
    wanted = clean(components[len("country:"):]) if components.startswith("country:") else ""
    country = wanted
    # The last part names the country when it is the one asked for, a known one, or (nothing
    # asked for) the last of three parts or more, as in the answer's own text.
    if parts and (country_of(parts[-1]) or (wanted and folded(parts[-1]) == folded(wanted))
                  or (not wanted and len(parts) >= 3)):
        country = country or parts[-1]
        parts = parts[:-1]
    if not country and len(parts) == 1:
        # A city alone: the country it is known in.
        country = next((c[0] for c in COUNTRIES if any(folded(k) == folded(parts[0]) for k in c[5])), "")
    entry = country_of(country or "France")
    country = entry[0] if entry else capitalised(country)
    code = entry[1] if entry else folded(country)[:2].upper() or "XX"
    if not parts:
        return ZERO
    cities = entry[5] if entry else {}
    city, postal, street = "", "", ""
    if len(parts) == 1 and any(folded(c) == folded(parts[0]) for c in cities):
        city = next(c for c in cities if folded(c) == folded(parts[0]))
    else:
        if len(parts) >= 2:
            place = parts[-1]
            street = ", ".join(parts[:-1])
            m = re.match(r"^(\d[\dA-Za-z -]*?)\s+(\D.*)$", place)
            postal, city = (m.group(1).strip(), m.group(2)) if m else ("", place)
        else:
            street = parts[0]
            known = sorted(cities) or ["Villeneuve", "Saint-Martin", "Beaulieu"]
            city = known[digest(folded(street + "|" + country), len(known))]
        city = capitalised(city)
        postal = postal or postal_code(country, city)
    number, route = "", capitalised(street)
    m = re.match(r"^(\d+\s*(?:bis|ter)?)\s+(.+)$", street, re.IGNORECASE)
    if m:
        number, route = m.group(1).replace(" ", ""), capitalised(m.group(2))
    place = f"{postal} {city}".strip()
    formatted = ", ".join(x for x in [f"{number} {route}".strip(), place, country] if x)
    base_lat, base_lng = (entry[2], entry[3]) if entry else (20.0, 0.0)
    lat = base_lat + (digest(formatted + "lat", 100000) / 100000.0 - 0.5)
    lng = base_lng + (digest(formatted + "lng", 100000) / 100000.0 - 0.5)
    pieces = []
    if number:
        pieces.append((number, number, "street_number"))
    if route:
        pieces.append((route, route, "route"))
    pieces.append((city, city, "locality", "political"))
    pieces.append((country, code, "country", "political"))
    if postal and route:
        pieces.append((postal, postal, "postal_code"))
    return geocode_answer(formatted, pieces, lat, lng, "street_address" if route else "locality")


def any_position(latlng):
    """A made-up street at a clicked position, in the nearest country of the list."""
    try:
        lat, lng = (float(v) for v in latlng.split(","))
    except ValueError:
        return ZERO
    entry = min(COUNTRIES, key=lambda c: (c[2] - lat) ** 2 + (c[3] - lng) ** 2)
    key = f"{lat:.4f},{lng:.4f}"
    cities = sorted(entry[5])
    city = cities[digest(key + "city", len(cities))]
    number = str(1 + digest(key + "number", 120))
    route = STREETS[digest(key + "street", len(STREETS))]
    postal = entry[5][city]
    formatted = f"{number} {route}, {postal} {city}, {entry[0]}"
    return geocode_answer(formatted, [(number, number, "street_number"), (route, route, "route"),
                                      (city, city, "locality", "political"),
                                      (entry[0], entry[1], "country", "political"), (postal, postal, "postal_code")],
                          lat, lng, "street_address")


def any_countries(text):
    """Countries whose names start with the text; the text itself when none does."""
    wanted = folded(text)
    names = [c[0] for c in COUNTRIES if wanted and folded(c[0]).startswith(wanted)][:5]
    if not names and clean(text):
        names = [capitalised(clean(text))]
    body = "".join(f" <prediction>\n  <description>{n}</description>\n"
                   "  <type>country</type><type>political</type><type>geocode</type>\n"
                   f"  <term>\n   <value>{n}</value>\n   <offset>0</offset>\n  </term>\n"
                   f"  <place_id>country-{digest(n, 16 ** 8):08x}</place_id>\n </prediction>\n" for n in names)
    status = "OK" if names else "ZERO_RESULTS"
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<AutocompletionResponse>\n <status>{status}</status>\n'
            f"{body}</AutocompletionResponse>\n").encode("utf-8")


requests_lock = threading.Lock()
requests_seen = []


def make_handler(fixtures, any_place=False):
    class Handler(http.server.BaseHTTPRequestHandler):
        def send(self, code, ctype, body):
            try:
                self.send_response(code)
                self.send_header("Content-Type", ctype)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)
            except (BrokenPipeError, ConnectionResetError):
                pass

        def answer(self, kind, key):
            try:
                with open(os.path.join(fixtures, "index.json"), encoding="utf-8") as f:
                    index = json.load(f)
            except (OSError, ValueError):
                index = {}
            delay = index.get("delay", {}).get(key)
            if delay:
                time.sleep(delay / 1000.0)
            name = index.get(kind, {}).get(key)
            if not name or os.path.basename(name) != name:
                return ZERO
            try:
                with open(os.path.join(fixtures, name), "rb") as f:
                    return f.read()
            except OSError:
                return ZERO

        def do_GET(self):
            path, _, query = self.path.partition("?")
            if path == "/__requests":
                with requests_lock:
                    body = json.dumps(requests_seen).encode()
                return self.send(200, "application/json", body)
            if path == "/__reset":
                with requests_lock:
                    requests_seen.clear()
                return self.send(200, "text/plain", b"OK\n")
            with requests_lock:
                requests_seen.append(self.path)
            q = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
            if path == "/maps/api/js":
                with open(os.path.join(HERE, "maplib.js"), "rb") as f:
                    return self.send(200, "application/javascript", f.read())
            if path == "/broken/maps/api/js":
                return self.send(200, "application/javascript", b"var google = { maps: (;\n")
            if path == "/lab.html":
                out = html.escape(q.get("out", ""), quote=True)
                body = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>Laboratoire</title></head>'
                        f'<body><h1>Laboratoire</h1><a id="out" href="{out}">ailleurs</a></body></html>')
                return self.send(200, "text/html; charset=utf-8", body.encode())
            if path == "/Moi.png":
                return self.send(200, "image/png", PNG)
            if path == "/maps/api/place/autocomplete/xml":
                body = self.answer("autocomplete", q.get("input", ""))
                if body is ZERO and any_place:
                    body = any_countries(q.get("input", ""))
                return self.send(200, "application/xml; charset=UTF-8", body)
            if path == "/maps/api/geocode/xml":
                key = ("latlng=" + q["latlng"]) if "latlng" in q else ("address=" + q.get("address", ""))
                body = self.answer("geocode", key)
                if body is ZERO and any_place:
                    body = (any_position(q["latlng"]) if "latlng" in q
                            else any_address(q.get("address", ""), q.get("components", "")))
                return self.send(200, "application/xml; charset=UTF-8", body)
            self.send(404, "text/plain", b"not found\n")

        def log_message(self, fmt, *args):
            pass

    return Handler


def serve(port, handler, cert=None, key=None):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    server.daemon_threads = True
    if cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(cert, key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--http", type=int, default=0)
    p.add_argument("--https", type=int)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--untrusted", type=int)
    p.add_argument("--ucert")
    p.add_argument("--ukey")
    p.add_argument("--fixtures", default=os.path.join(HERE, "fixtures"))
    p.add_argument("--any-place", action="store_true",
                   help="answer any place text with a made-up address instead of ZERO_RESULTS")
    p.add_argument("--exit-with-stdin", action="store_true",
                   help="stop when standard input closes (the test that started it has gone)")
    a = p.parse_args()
    handler = make_handler(a.fixtures, a.any_place)
    ports = {"http": serve(a.http, handler)}
    if a.https is not None:
        ports["https"] = serve(a.https, handler, a.cert, a.key)
    if a.untrusted is not None:
        ports["untrusted"] = serve(a.untrusted, handler, a.ucert, a.ukey)
    print("mapservice ready " + " ".join(f"{k}={v}" for k, v in ports.items()), flush=True)
    if a.exit_with_stdin:
        def watch():
            sys.stdin.read()
            os._exit(0)
        threading.Thread(target=watch, daemon=True).start()
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
