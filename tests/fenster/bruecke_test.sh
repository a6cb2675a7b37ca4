#!/bin/bash
# The bridge and the page policy in a real window: the test page reports what it saw.
source "$(dirname "$0")/gemeinsam.sh"
programm=$1
xvfb_starten

# A loopback listener: any connection to it means the page reached the network.
python3 - "$TMP/verbindungen" >"$TMP/port" <<'PY' &
import socket, sys
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8)
print(s.getsockname()[1], flush=True)
while True:
    c, _ = s.accept()
    open(sys.argv[1], "a").write("verbindung\n")
    c.close()
PY
KINDER="$!"
for i in $(seq 50); do [ -s "$TMP/port" ] && break; sleep 0.1; done
port=$(cat "$TMP/port")

set +e
timeout 120 "$programm" "$port" >"$TMP/ausgabe" 2>"$TMP/fehler"
code=$?
set -e
[ "$code" -eq 0 ] || { cat "$TMP/ausgabe" "$TMP/fehler" >&2; fehlschlag "test page window ended with $code"; }
# The Cocoa shell forwards the page's console to standard error when asked to. (WebKitGTK
# writes nothing for a page in an ephemeral context, whatever its setting says.)
if [ "$(uname)" = Darwin ]; then
  grep -q 'Konsole der Testseite: Grüße' "$TMP/fehler" ||
    { cat "$TMP/fehler" >&2; fehlschlag "the page's console line is missing on standard error"; }
fi
grep '^BERICHT ' "$TMP/ausgabe" | head -1 | cut -c9- >"$TMP/bericht.json"
[ -s "$TMP/bericht.json" ] || { cat "$TMP/ausgabe" "$TMP/fehler" >&2; fehlschlag "no report"; }
[ ! -e "$TMP/verbindungen" ] || fehlschlag "the page opened a connection to the loopback listener"

python3 - "$TMP/bericht.json" <<'PY'
import json, sys
b = json.load(open(sys.argv[1]))
fehler = []
def soll(name, bedingung):
    if not bedingung:
        fehler.append(name)
soll("no crash", "absturz" not in b)
soll("bridge present when the page script runs", b.get("brueckeDa") is True)
soll("inline script blocked", b.get("inlineLief") is False)
soll("own origin", b.get("ursprung") == "vilm://app")
soll("secure context", b.get("sicher") is True)
soll("echo round trip", b.get("echoGleich") is True)
soll("call without args gets {}", b.get("ohneArgs") == {"ok": True, "wert": {}})
soll("rejection with Fehler object",
     b.get("ablehnung") == {"ok": False, "wert": {"titel": "T", "text": "X ✓", "technik": ""}})
soll("rejection with plain string", b.get("ablehnungText") == {"ok": False, "wert": "nur Text"})
soll("unknown command rejected with text",
     b.get("unbekannt") == {"ok": False, "wert": "Unbekannter Befehl: gibtsnicht"})
soll("a command that throws is rejected with a text",
     b.get("geworfen") == {"ok": False, "wert": "Befehl „werfen“ ist gescheitert: Probe ✓"})
soll("the page sees 720 x 520", (b.get("breite"), b.get("hoehe")) == (720, 520))
soll("subscription returns a promise that resolves", b.get("aboIstPromise") is True and b.get("abo") == {"ok": True})
ev = b.get("ereignisse", [])
soll("exactly the subscribed event arrives with {payload}", len(ev) == 1 and ev[0].get("payload", {}).get("schritt") == "java"
     and "anteil" in ev[0]["payload"] and ev[0]["payload"]["anteil"] is None
     and ev[0]["payload"]["text"].startswith("„Grüße“ \u2028\u2029 </script>"))
soll("external image blocked", b.get("bildFremd") == "blockiert")
soll("loopback image blocked", b.get("bildLokalNetz") == "blockiert")
soll("own image loads", b.get("bildSelbst") == "geladen")
soll("data: image loads", b.get("bildData") == "geladen")
soll("external fetch blocked", "fehler" in b.get("fetchFremd", {}))
soll("loopback fetch blocked", "fehler" in b.get("fetchLokalNetz", {}))
s = b.get("fetchSelbst", {})
soll("own file served with type and policy", s.get("status") == 200 and s.get("text") == "Grüße aus der Seite\n"
     and (s.get("typ") or "").startswith("text/plain")
     and s.get("csp") == "default-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; img-src 'self' data:")
soll("missing file is 404", b.get("fetchFehlt", {}).get("status") == 404)
soll("other host of the scheme blocked", "fehler" in b.get("fetchAusserhalb", {}) or b["fetchAusserhalb"].get("status") == 404)
v = " ".join(b.get("verletzungen", []))
soll("policy reports the blocked external loads", "example.com" in v and "127.0.0.1" in v)
if fehler:
    print(json.dumps(b, ensure_ascii=False, indent=1))
    print("FAILED:", *fehler, sep="\n  ")
    sys.exit(1)
print("bridge and policy: all", "checks passed")
PY

# The report refused: the page closes its own window, and that ends the program like the close
# button does.
set +e
timeout 60 "$programm" "$port" ohne-beenden >"$TMP/ausgabe2" 2>"$TMP/fehler2"
code=$?
set -e
grep -q '^BERICHT ' "$TMP/ausgabe2" || { cat "$TMP/fehler2" >&2; fehlschlag "no report in the second run"; }
[ "$code" -eq 0 ] || { cat "$TMP/fehler2" >&2; fehlschlag "window.close() did not end the program with 0 (got $code)"; }
echo "window.close() from the page: passed"
