#!/usr/bin/env python3
"""The fixtures every end-to-end test file shares: a real HTTPS server on loopback that plays
Adoptium, the NeoForge Maven and the Modrinth CDN, a test CA, a real .tar.gz runtime whose bin/java
is our installer stand-in, Minecraft folders, the one NBT writer for servers.dat, the texts a run
prints, and `Fall`, the base of every test.

Needs VILM_E2E_TESTBAU, VILM_E2E_JAVA, VILM_E2E_BIBLIOTHEK, VILM_E2E_QUELLE, VILM_E2E_ARBEIT.
Every file it makes lives below one temporary folder inside VILM_E2E_ARBEIT, removed at the end.
A test file takes setUpModule and tearDownModule from here; the server and the folder exist only
in between, so read them as attributes of this module (e2e.SERVER), never imported by name.
"""
import base64
import hashlib
import io
import json
import os
import re
import shutil
import ssl
import struct
import subprocess
import sys
import tarfile
import tempfile
import threading
import unittest
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

TESTBAU = os.environ.get("VILM_E2E_TESTBAU", "")
JAVA = os.environ.get("VILM_E2E_JAVA", "")
BIBLIOTHEK = os.environ.get("VILM_E2E_BIBLIOTHEK", "")
QUELLE = os.environ.get("VILM_E2E_QUELLE", os.path.join(os.path.dirname(__file__), "..", ".."))
ARBEIT = os.environ.get("VILM_E2E_ARBEIT", tempfile.gettempdir())
PIN_ALGORITHMUS = os.environ.get("VILM_E2E_PIN_ALGORITHMUS", "SHA256")
SERVER_ADRESSE = os.environ.get("VILM_E2E_SERVER_ADRESSE", "vilm-tronk.de")
HEIM_ADRESSE = os.environ.get("VILM_E2E_HEIM_ADRESSE", "192.168.178.42:25565")

NEOFORGE = "21.1.226"
INSTALLER_PFAD = f"/releases/net/neoforged/neoforge/{NEOFORGE}/neoforge-{NEOFORGE}-installer.jar"
AUTOMODPACK_PFAD = "/data/k68glP2e/versions/e6HhD1Ik/automodpack-mc1.21.1-neoforge-4.0.6.jar"
AUTOMODPACK = "automodpack-mc1.21.1-neoforge-4.0.6.jar"
ADOPTIUM_PFAD = "/v3/assets/latest/21/hotspot"
JRE_NAME = "OpenJDK21U-jre_hotspot_21.0.5_11.tar.gz"

TEXT_NEOFORGE_FEHLER = (
    "Das ist der Teil, der Minecraft für Mods vorbereitet. Bitte prüfe die Internetverbindung "
    "und versuche es nochmal. Hilft das nicht, bitte „Was genau ist passiert?“ an den "
    "Server-Betreiber schicken.")

WURZEL = None  # the run's own temporary folder
CA = None
SERVER = None


def datei_bytes(pfad):
    with open(pfad, "rb") as f:
        return f.read()


def sha(daten, algorithmus="SHA256"):
    return (hashlib.sha512 if algorithmus == "SHA512" else hashlib.sha256)(daten).hexdigest()


# --- NBT, just enough to build and check servers.dat --------------------------------------

def nbt_text(s):
    b = s.encode()
    return struct.pack(">H", len(b)) + b


def nbt_compound(eintraege):
    return b"".join(bytes([t]) + nbt_text(n) + p for t, n, p in eintraege) + b"\x00"


def nbt_server(name, ip, icon=None):
    e = [(8, "name", nbt_text(name)), (8, "ip", nbt_text(ip))]
    if icon is not None:
        e += [(1, "hidden", b"\x00"), (8, "icon", nbt_text(icon))]
    return nbt_compound(e)


def servers_dat(elemente, wurzel_name="", weitere=()):
    liste = bytes([10]) + struct.pack(">i", len(elemente)) + b"".join(elemente)
    return b"\x0a" + nbt_text(wurzel_name) + nbt_compound([(9, "servers", liste), *weitere])


def icon_b64(datei):
    with open(os.path.join(QUELLE, "icons", datei), "rb") as f:
        return base64.b64encode(f.read()).decode()


def unsere_server():
    icon = icon_b64("server-icon.png")
    return [nbt_server("Vilm-Tronk", SERVER_ADRESSE, icon),
            nbt_server("Vilm-Tronk (zuhause)", HEIM_ADRESSE, icon)]


# --- the HTTPS server --------------------------------------------------------------------

class Antworten(SimpleHTTPRequestHandler):
    def __init__(self, *a, **kw):
        super().__init__(*a, directory=SERVER.inhalt, **kw)

    def do_GET(self):
        pfad = self.path.split("?")[0]
        SERVER.anfragen.append(pfad)
        # A test may hold the AutoModpack download to keep a run busy in the middle.
        if pfad == AUTOMODPACK_PFAD and SERVER.halten is not None:
            SERVER.angekommen.set()
            SERVER.halten.wait(120)
        super().do_GET()

    def log_message(self, *a):
        pass


def ca_bauen(ordner):
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=ordner, check=True, capture_output=True)
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Vilm Test CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(ordner, "ext.cnf"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf")
    return os.path.join(ordner, "ca.pem")


def setUpModule():
    global WURZEL, CA, SERVER
    os.makedirs(ARBEIT, exist_ok=True)
    WURZEL = tempfile.mkdtemp(prefix="e2e-", dir=ARBEIT)
    ca_ordner = os.path.join(WURZEL, "ca")
    os.makedirs(ca_ordner)
    CA = ca_bauen(ca_ordner)
    SERVER = ThreadingHTTPServer(("127.0.0.1", 0), Antworten)
    SERVER.daemon_threads = True
    kontext = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    kontext.load_cert_chain(os.path.join(ca_ordner, "server.pem"),
                            os.path.join(ca_ordner, "server.key"))
    SERVER.socket = kontext.wrap_socket(SERVER.socket, server_side=True)
    SERVER.inhalt = WURZEL
    SERVER.anfragen = []
    SERVER.halten = None
    SERVER.angekommen = threading.Event()
    SERVER.basis = f"https://127.0.0.1:{SERVER.server_address[1]}"
    threading.Thread(target=SERVER.serve_forever, daemon=True).start()


def tearDownModule():
    SERVER.shutdown()
    SERVER.server_close()
    shutil.rmtree(WURZEL, ignore_errors=True)


# --- what the server offers ---------------------------------------------------------------

class Angebot:
    """Files of one test: runtime archive, Adoptium answer, installer, checksum, AutoModpack."""

    def __init__(self, ordner, verhalten="", java_modus=0o755, pruefsumme_text=None,
                 automodpack=b"PK\x03\x04 automodpack stand-in " + bytes(range(256)) * 40,
                 zusatz=b"", viele=0):
        self.ordner = ordner
        self.installer = b"PK\x03\x04 neoforge installer stand-in " + bytes(range(256)) * 20
        self.installer_sha = sha(self.installer)
        self.automodpack = automodpack
        self.automodpack_digest = sha(automodpack, PIN_ALGORITHMUS)

        archiv = io.BytesIO()
        with tarfile.open(fileobj=archiv, mode="w:gz") as tar:
            def datei(name, daten, modus):
                info = tarfile.TarInfo("jdk-21.0.5+11-jre/" + name)
                info.size = len(daten)
                info.mode = modus
                tar.addfile(info, io.BytesIO(daten))
            with open(JAVA, "rb") as f:
                datei("bin/java", f.read(), java_modus)
            datei("bin/verhalten", verhalten.encode(), 0o644)
            datei("release", b'JAVA_VERSION="21.0.5"\n', 0o644)
            if zusatz:
                datei("lib/modules", zusatz, 0o644)
            # A runtime of many small files, as a real one has, for a long unpack.
            for i in range(viele):
                datei(f"lib/viele/{i // 1000:03d}/{i:06d}", b"x", 0o644)
        self.jre = archiv.getvalue()

        def schreiben(pfad, daten):
            ziel = os.path.join(ordner, pfad.lstrip("/"))
            os.makedirs(os.path.dirname(ziel), exist_ok=True)
            with open(ziel, "wb") as f:
                f.write(daten if isinstance(daten, bytes) else daten.encode())

        def paket(art, name, daten):
            return {"binary": {"image_type": art, "os": "mac", "package": {
                "name": name, "link": f"{SERVER.basis}/jre/{name}",
                "checksum": sha(daten).upper(), "size": len(daten)}}}
        schreiben("/jre/" + JRE_NAME, self.jre)
        schreiben("/jre/jdk.tar.gz", b"kein jre")
        schreiben(ADOPTIUM_PFAD, json.dumps([paket("jdk", "jdk.tar.gz", b"kein jre"),
                                             paket("jre", JRE_NAME, self.jre)]))
        schreiben(INSTALLER_PFAD, self.installer)
        if pruefsumme_text is None:
            pruefsumme_text = f"{self.installer_sha}  neoforge-{NEOFORGE}-installer.jar\n"
        schreiben(INSTALLER_PFAD + ".sha256", pruefsumme_text)
        schreiben(AUTOMODPACK_PFAD, automodpack)

    def groesse(self, pfad):
        return os.path.getsize(os.path.join(self.ordner, pfad.lstrip("/")))

    def umgebung(self, tmp, home):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("VILM_TEST_") and k != "VILM_TRONK_MC_ORDNER"}
        env.update({
            "VILM_TEST_ADOPTIUM_API": SERVER.basis,
            "VILM_TEST_NEOFORGE_MAVEN": SERVER.basis,
            "VILM_TEST_MODRINTH_CDN": SERVER.basis,
            "VILM_TEST_CA_DATEI": CA,
            "VILM_TEST_INSTALLER_SHA256": self.installer_sha,
            "VILM_TEST_AUTOMODPACK_DIGEST": self.automodpack_digest,
            # The pinned sizes follow the files as they lie on the server now.
            "VILM_TEST_INSTALLER_GROESSE": str(self.groesse(INSTALLER_PFAD)),
            "VILM_TEST_AUTOMODPACK_GROESSE": str(self.groesse(AUTOMODPACK_PFAD)),
            "VILM_TEST_LESE_TIMEOUT": "20",
            "TMPDIR": tmp,
            "HOME": home,
            # Run logs stay below the test's home, also when a test empties HOME.
            "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
        })
        return env


# --- Minecraft folders --------------------------------------------------------------------

PROFILE_JSON = """{
  "profiles": {
    "a1b2c3": {
      "created": "2024-05-01T10:00:00.000Z",
      "icon": "Grass",
      "lastUsed": "2024-05-02T10:00:00.000Z",
      "lastVersionId": "1.21.1",
      "name": "Mein Survival",
      "type": "custom"
    },
    "latest-release": {
      "name": "",
      "type": "latest-release"
    }
  },
  "settings": {
    "crashAssistance": true,
    "locale": "de-DE"
  },
  "version": 3
}
"""
STORE_JSON = """\ufeff{
  "settings": {
    "locale": "de-DE"
  },
  "version": 3
}
"""


def ordner_bauen(p, profile=True, store=True):
    os.makedirs(p)
    if profile:
        with open(os.path.join(p, "launcher_profiles.json"), "w", encoding="utf-8") as f:
            f.write(PROFILE_JSON)
    if store:
        with open(os.path.join(p, "launcher_profiles_microsoft_store.json"), "w",
                  encoding="utf-8") as f:
            f.write(STORE_JSON)


def neoforge_vorlegen(p):
    """NeoForge whole: the version file and the one library it lists, with size and SHA-1."""
    v = os.path.join(p, "versions", f"neoforge-{NEOFORGE}")
    os.makedirs(v)
    pfad = f"net/neoforged/neoforge/{NEOFORGE}/neoforge-{NEOFORGE}-universal.jar"
    jar = b"universal jar"
    with open(os.path.join(v, f"neoforge-{NEOFORGE}.json"), "w") as f:
        json.dump({"id": f"neoforge-{NEOFORGE}", "libraries": [{
            "name": f"net.neoforged:neoforge:{NEOFORGE}:universal",
            "downloads": {"artifact": {"sha1": hashlib.sha1(jar).hexdigest(), "size": len(jar),
                                       "path": pfad}}}]}, f)
    os.makedirs(os.path.dirname(os.path.join(p, "libraries", pfad)))
    with open(os.path.join(p, "libraries", pfad), "wb") as f:
        f.write(jar)


def baum(p):
    """Every file below p with its bytes: a whole picture of a folder."""
    bild = {}
    for wurzel, ordner, dateien in os.walk(p):
        for d in ordner:
            bild[os.path.relpath(os.path.join(wurzel, d), p) + "/"] = None
        for d in dateien:
            pfad = os.path.join(wurzel, d)
            with open(pfad, "rb") as f:
                bild[os.path.relpath(pfad, p)] = f.read()
    return bild


def maskieren(text, p):
    text = text.replace(p, "<P>")
    text = re.sub(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", "<ZEIT>", text)
    text = re.sub(r"Speicher: \d+ GB gesamt", "Speicher: <N> GB gesamt", text)
    text = re.sub(r"-Xmx\dG", "-Xmx<X>G", text)
    text = re.sub(r"mit \d GB Speicher", "mit <X> GB Speicher", text)
    return re.sub(r"^Hinweis: .*\n", "", text, flags=re.M)


def echter_ordner(home):
    """Where the program looks for the Minecraft folder below the home folder."""
    if sys.platform == "darwin":
        return os.path.join(home, "Library", "Application Support", "minecraft")
    return os.path.join(home, ".minecraft")


def kopf(p):
    return f"Vilm-Tronk-Installer 1.0.0 - Trockenmodus\nOrdner: {p}\n\n"


def zeile(schritt, zustand, text):
    return f"[{schritt:<11}] {zustand:<13} {text}\n"


JAVA_ZEILEN = (zeile("java", "laeuft", "Frage nach Java …")
               + zeile("java", "laeuft", "Lade Java … 0 MB")
               + zeile("java", "laeuft", "Packe Java aus …")
               + zeile("java", "fertig", "Java ist bereit (nur für die Einrichtung)."))
NEOFORGE_ANFANG = (zeile("neoforge", "laeuft", f"Lade NeoForge {NEOFORGE} …")
                   + zeile("neoforge", "laeuft", "Lade NeoForge …")
                   + zeile("neoforge", "laeuft",
                           "Richte NeoForge ein – das dauert ein paar Minuten …"))
INSTALLER_ZEILEN = (zeile("neoforge", "laeuft", "Packe aus …")
                    + zeile("neoforge", "laeuft", "Lade Bausteine von Minecraft und NeoForge …")
                    + zeile("neoforge", "laeuft", "Baue Minecraft für Mods um …")
                    + zeile("neoforge", "laeuft", "Packe aus …")
                    + zeile("neoforge", "laeuft", "Baue Minecraft für Mods um …"))
NEOFORGE_FERTIG = (INSTALLER_ZEILEN
                   + zeile("neoforge", "laeuft", "NeoForge ist eingerichtet.")
                   + zeile("neoforge", "fertig", f"NeoForge {NEOFORGE} ist eingerichtet."))
AUTOMODPACK_GELADEN = (zeile("automodpack", "laeuft", "Prüfe AutoModpack …")
                       + zeile("automodpack", "laeuft", "Lade AutoModpack …")
                       + zeile("automodpack", "fertig", "AutoModpack liegt bereit."))
PROFIL_FERTIG = (zeile("profil", "laeuft", "Trage Vilm-Tronk im Launcher ein …")
                 + zeile("profil", "fertig", "Profil „Vilm-Tronk“ mit <X> GB Speicher.")
                 + zeile("fertig", "fertig", "Alles bereit!"))
AUSGELASSEN = (zeile("java", "uebersprungen", "Im Probelauf ausgelassen.")
               + zeile("neoforge", "uebersprungen", "Im Probelauf ausgelassen."))
SCHON_DA = (zeile("java", "uebersprungen", "Schon da – nicht nötig.")
            + zeile("neoforge", "uebersprungen", f"NeoForge {NEOFORGE} ist schon eingerichtet."))


def profil_block(datei, weitere):
    icon = "data:image/png;base64," + icon_b64("profil-icon.png")
    return (f"\n<P>/{datei} → profiles.vilm-tronk:\n"
            "{\n"
            '  "created": "<ZEIT>",\n'
            f'  "icon": "{icon[:40]}… ({len(icon)} Zeichen)",\n'
            '  "lastUsed": "<ZEIT>",\n'
            '  "lastVersionId": "neoforge-21.1.226",\n'
            '  "name": "Vilm-Tronk",\n'
            '  "type": "custom",\n'
            '  "gameDir": "<P>/vilm-tronk",\n'
            '  "javaArgs": "-Xmx<X>G -Xms1G -XX:+UseG1GC"\n'
            "}\n"
            f"(daneben {weitere} weitere Profile, unverändert)\n")


def bericht(server_zeilen, groesse, profile=True, store=True):
    text = "\nFertig. Speicher: <N> GB gesamt → -Xmx<X>G -Xms1G -XX:+UseG1GC\n"
    if profile:
        text += profil_block("launcher_profiles.json", 2)
    if store:
        text += profil_block("launcher_profiles_microsoft_store.json", 0)
    text += f"\nservers.dat ({groesse} Bytes), zurückgelesen:\n"
    for name, ip in server_zeilen:
        text += f"  - {name:<24} {ip}\n"
    return text


UNSERE_ZEILEN = [("Vilm-Tronk", SERVER_ADRESSE), ("Vilm-Tronk (zuhause)", HEIM_ADRESSE)]


def lies_mich():
    zeilen = ["Vilm-Tronk", "==========", "",
              'Spielordner des Launcher-Profils "Vilm-Tronk" (eingerichtet vom Vilm-Tronk-Installer).',
              f"Minecraft 1.21.1, NeoForge {NEOFORGE}.", "",
              "Absichtlich liegt hier anfangs nur EINE Mod: AutoModpack. Alle übrigen Mods,",
              "das Questbuch und die Shader holt sie beim ersten Verbinden vom Server",
              "(rund 150 MB) und hält sie danach selbst aktuell.", "",
              f"Server: Vilm-Tronk = {SERVER_ADRESSE}, Vilm-Tronk (zuhause) = {HEIM_ADRESSE}", "",
              'Entfernen: Installer starten und "Entfernen" wählen.']
    return "".join(z + "\r\n" for z in zeilen).encode()


# --- the base of every test ---------------------------------------------------------------

class Fall(unittest.TestCase):
    def setUp(self):
        self.ordner = tempfile.mkdtemp(prefix=self._testMethodName[:20] + "-", dir=WURZEL)
        self.tmp = os.path.join(self.ordner, "tmp")
        self.home = os.path.join(self.ordner, "home")
        self.mc = os.path.join(self.ordner, "minecraft")
        os.makedirs(self.tmp)
        os.makedirs(self.home)
        self.angebot_setzen()

    def angebot_setzen(self, **kw):
        inhalt = os.path.join(self.ordner, "server")
        shutil.rmtree(inhalt, ignore_errors=True)
        os.makedirs(inhalt)
        self.angebot = Angebot(inhalt, **kw)
        SERVER.inhalt = inhalt
        SERVER.anfragen = []

    def probe(self, *args, env=None, timeout=120):
        umgebung = self.angebot.umgebung(self.tmp, self.home)
        umgebung.update(env or {})
        r = subprocess.run([TESTBAU, *args], env=umgebung, capture_output=True, timeout=timeout)
        return r.returncode, r.stdout.decode(), r.stderr.decode()

    def bibliothek(self, modus):
        r = subprocess.run([BIBLIOTHEK, modus, self.mc], capture_output=True, timeout=120,
                           env=self.angebot.umgebung(self.tmp, self.home))
        return r.returncode, r.stdout.decode(), r.stderr.decode()

    def temp_leer(self):
        self.assertEqual(os.listdir(self.tmp), [], "der Temp-Ordner des Laufs ist geblieben")

    def keine_tmp_dateien(self):
        reste = [os.path.join(w, d) for w, _, ds in os.walk(self.mc) for d in ds
                 if d.endswith(".vilm-tronk.tmp")]
        self.assertEqual(reste, [])

    def json_datei(self, name):
        with open(os.path.join(self.mc, name), encoding="utf-8-sig") as f:
            return json.load(f)

    def bytes(self, *teile):
        with open(os.path.join(self.mc, *teile), "rb") as f:
            return f.read()

    def abbruch(self, titel, text, technik):
        return f"\nABBRUCH: {titel}\n  {text}\n  technisch: {technik}\n"
