#!/usr/bin/env python3
"""End to end: the program closed mid-run, and what the installer child gets and where it runs.
The servers, folders and stand-in Java runtime of e2e_umgebung.py; the stand-in sleeps in its step
when asked ("schlafen"), so the run can be ended in the middle of the NeoForge installer.

Needs the VILM_E2E_* variables of e2e_umgebung.py. Prints the measured times to standard error.
"""
import glob
import json
import os
import re
import select
import shutil
import signal
import ssl
import subprocess
import sys
import threading
import time
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import e2e_umgebung as e2e
from e2e_umgebung import Fall, PROFILE_JSON, NEOFORGE

PROFILE = "launcher_profiles.json"
STORE = "launcher_profiles_microsoft_store.json"
# Both files in the form the program writes, so that a restored file can equal the old bytes.
STORE_OHNE_BOM = '{\n  "settings": {\n    "locale": "de-DE"\n  },\n  "version": 3\n}\n'


def setUpModule():
    e2e.setUpModule()


def tearDownModule():
    e2e.tearDownModule()


def lebt(pid):
    """A zombie counts as gone: it runs nothing any more."""
    r = subprocess.run(["ps", "-o", "stat=", "-p", str(pid)], capture_output=True, text=True)
    zustand = r.stdout.strip()
    return bool(zustand) and not zustand.startswith("Z")


def installer_prozesse(mc):
    """Processes whose command line names the installer run for this folder (Linux)."""
    treffer = []
    if not os.path.isdir("/proc"):
        return treffer
    for eintrag in os.listdir("/proc"):
        if not eintrag.isdigit():
            continue
        try:
            with open(f"/proc/{eintrag}/cmdline", "rb") as f:
                teile = f.read().split(b"\0")
        except OSError:
            continue
        if b"--install-client" in teile and mc.encode() in teile and lebt(int(eintrag)):
            treffer.append(int(eintrag))
    return treffer


def abbruch_im_protokoll(fall, grund):
    """The newest run log says why the run ended, not as a failure, and its last line is the
    end."""
    ordner = os.path.join(fall.home, ".local", "state", "vilm-tronk")
    name = max(os.listdir(ordner), key=lambda n: os.path.getmtime(os.path.join(ordner, n)))
    with open(os.path.join(ordner, name), encoding="utf-8") as f:
        zeilen = [(z[13:27].rstrip(), z[28:].rstrip("\n")) for z in f]
    fall.assertEqual(zeilen[-1][0], "ende", zeilen[-6:])
    fall.assertIn(("ergebnis", "abgebrochen"), zeilen)
    fall.assertIn(("abbruch", grund), zeilen)
    fall.assertNotIn("fehler.titel", [a for a, _ in zeilen])
    return zeilen


def hat_java(ordner):
    """The unpacked runtime is in the run's folder."""
    return any("java" in dateien and os.path.basename(w) == "bin" for w, _, dateien in os.walk(ordner))


def eltern_wie_ein_dienst():
    """What a careless parent leaves its children: SIGCHLD ignored, the signals that end a run
    blocked (both survive exec)."""
    signal.signal(signal.SIGCHLD, signal.SIG_IGN)
    signal.signal(signal.SIGHUP, signal.SIG_IGN)
    signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGHUP, signal.SIGINT, signal.SIGTERM,
                                              signal.SIGCHLD, signal.SIGPIPE})


class Mitten(Fall):
    """A run ended while the stand-in installer sleeps in its step."""

    def ordner_vorbereiten(self, verhalten):
        os.makedirs(self.mc)
        with open(os.path.join(self.mc, PROFILE), "w", encoding="utf-8") as f:
            f.write(PROFILE_JSON)
        with open(os.path.join(self.mc, STORE), "w", encoding="utf-8") as f:
            f.write(STORE_OHNE_BOM)
        self.angebot_setzen(verhalten=verhalten)
        self.vorher = {n: e2e.datei_bytes(os.path.join(self.mc, n)) for n in (PROFILE, STORE)}

    def warten_auf_installer(self, p, ausgabe=os.devnull):
        pids = os.path.join(self.mc, "installer-pids")
        for _ in range(1200):
            if os.path.exists(pids):
                break
            if p.poll() is not None:
                self.fail(f"ended before the installer slept: {p.returncode}")
            time.sleep(0.05)
        with open(pids) as f:
            ids = [int(z) for z in f.read().split()]
        if not all(lebt(i) for i in ids):
            with open(ausgabe, errors="replace") as f:
                self.fail("the installer is not running:\n" + f.read()[-3000:])
        # The installer's own profile is in the files now.
        self.assertIn(b'"neoforge"', e2e.datei_bytes(os.path.join(self.mc, PROFILE)))
        return ids

    def sauber(self, ids):
        """No process of the stand-in left, temp folder gone, profiles as before the run."""
        self.assertEqual([i for i in ids if lebt(i)], [], "installer processes left running")
        self.assertEqual(installer_prozesse(self.mc), [])
        self.temp_leer()
        for n in (PROFILE, STORE):
            self.assertEqual(e2e.datei_bytes(os.path.join(self.mc, n)), self.vorher[n], n)
        self.keine_tmp_dateien()

    def beenden_mitten(self, befehl, beenden, verhalten="schlafen\nhelfer\n", code=0,
                       eltern=None):
        """Starts befehl, ends it with beenden(p) while the installer sleeps; returns its output.
        eltern, when given, runs in the child before exec, as a parent's settings would."""
        self.ordner_vorbereiten(verhalten)
        ausgabe = os.path.join(self.ordner, "ausgabe")
        with open(ausgabe, "wb") as aus:
            p = subprocess.Popen(befehl, env=self.angebot.umgebung(self.tmp, self.home),
                                 stdout=aus, stderr=subprocess.PIPE, preexec_fn=eltern)
        try:
            ids = self.warten_auf_installer(p, ausgabe)
            start = time.monotonic()
            beenden(p)
            rc = p.wait(timeout=60)
            dauer = time.monotonic() - start
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        fehler = p.stderr.read().decode()
        p.stderr.close()
        self.assertEqual(rc, code, fehler)
        self.sauber(ids)
        print(f"{self.id()}: ended {dauer * 1000:.0f} ms after the request", file=sys.stderr)
        with open(ausgabe, encoding="utf-8") as f:
            return f.read()

    def abbruch_im_protokoll(self, grund):
        zeilen = abbruch_im_protokoll(self, grund)
        # The cleanup in the log, before the outcome: the installer's profile taken back in the
        # file it went into, the temporary folder gone.
        ende = zeilen.index(("ergebnis", "abgebrochen"))
        zurueck = (("profil_datei", os.path.join(self.mc, PROFILE)
                    + ": Profil des Installers zurückgenommen (beim Beenden)"))
        self.assertIn(zurueck, zeilen[:ende])
        self.assertTrue([t for a, t in zeilen[:ende] if a == "temp_ordner" and t.endswith(": gelöscht")],
                        zeilen[-12:])
        # The installer's output stands in the log once; what failed after the close is one line.
        self.assertLessEqual([a for a, _ in zeilen].count("folgefehler"), 1, zeilen[-12:])
        return zeilen

    def test_probe_bei_sighup_sigterm_und_sigint(self):
        for sig in (signal.SIGHUP, signal.SIGTERM, signal.SIGINT):
            for verhalten in ("schlafen\nhelfer\n", "schlafen\nhelfer\nterm_taub\n"):
                with self.subTest(signal=sig.name, verhalten=verhalten.split()):
                    shutil.rmtree(self.mc, ignore_errors=True)
                    aus = self.beenden_mitten([e2e.TESTBAU, "--probe", self.mc, "--mit-neoforge"],
                                              lambda p: p.send_signal(sig), verhalten,
                                              code=128 + sig)
                    # Said on the output, and no report after it.
                    self.assertTrue(aus.endswith(
                        "\nABBRUCH: Unterbrochen\n"
                        "  Der Trockenmodus wurde beendet, bevor er fertig war.\n"
                        f"  technisch: Signal {sig.name}\n"), aus[-400:])
                    self.abbruch_im_protokoll(f"Signal {sig.name}")

    def test_signal_nach_dem_letzten_schritt_beendet_nur(self):
        # The report lists every server of the list: far more than a pipe holds, so the dry run
        # is still printing it, held by the pipe, when the signal comes after the run is done.
        e2e.ordner_bauen(self.mc)
        spiel = os.path.join(self.mc, "vilm-tronk")
        os.makedirs(spiel)
        viele = [e2e.nbt_server(f"Server {i}", f"mc{i}.example.org") for i in range(5000)]
        with open(os.path.join(spiel, "servers.dat"), "wb") as f:
            f.write(e2e.servers_dat(viele))
        protokolle = os.path.join(self.home, ".local", "state", "vilm-tronk")
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                shutil.rmtree(protokolle, ignore_errors=True)
                p = subprocess.Popen([e2e.TESTBAU, "--probe", self.mc],
                                     env=self.angebot.umgebung(self.tmp, self.home),
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    zeilen = self.warten_auf_ergebnis(protokolle, p)
                    self.assertIn(("ergebnis", "ok"), zeilen)
                    self.assertIsNone(p.poll(), "the report did not wait for the pipe")
                    p.send_signal(sig)
                    aus, fehler = p.communicate(timeout=60)
                finally:
                    if p.poll() is None:
                        p.kill()
                        p.wait()
                aus = aus.decode()
                self.assertEqual((p.returncode, fehler.decode()), (0, ""))
                self.assertNotIn("ABBRUCH", aus)
                self.assertIn("\nFertig. Speicher: ", aus)
                self.assertTrue(aus.endswith(f"  - {'Server 4999':<24} mc4999.example.org\n"),
                                aus[-200:])
                zeilen = self.warten_auf_ergebnis(protokolle, p)
                self.assertEqual(zeilen[-1][0], "ende")
                self.assertNotIn(("ergebnis", "abgebrochen"), zeilen)
                self.assertNotIn("abbruch", [a for a, _ in zeilen])
                self.temp_leer()

    def warten_auf_ergebnis(self, ordner, p):
        """The lines of the one log in `ordner` once it has its outcome."""
        for _ in range(2400):
            namen = os.listdir(ordner) if os.path.isdir(ordner) else []
            if namen:
                with open(os.path.join(ordner, namen[0]), encoding="utf-8") as f:
                    zeilen = [(z[13:27].rstrip(), z[28:].rstrip("\n")) for z in f]
                if any(a == "ergebnis" for a, _ in zeilen):
                    return zeilen
            if p.poll() is not None and not namen:
                self.fail(f"ended without a log: {p.returncode}")
            time.sleep(0.05)
        self.fail("the run never got its outcome")

    def test_sigterm_trotz_gesperrter_signale_der_eltern(self):
        # A blocked mask survives exec: unless the program clears it, SIGTERM stays pending and
        # the run never ends.
        aus = self.beenden_mitten([e2e.TESTBAU, "--probe", self.mc, "--mit-neoforge"],
                                  lambda p: p.send_signal(signal.SIGTERM),
                                  code=128 + signal.SIGTERM, eltern=eltern_wie_ein_dienst)
        self.assertIn("technisch: Signal SIGTERM\n", aus)

    def test_probe_mit_geschlossener_ausgabe(self):
        # `--probe … | head`: the reader is gone while the installer runs. The next line the
        # run prints meets the closed pipe: a write error, and the run ends as on a signal.
        self.ordner_vorbereiten("schlafen\nhelfer\nweiter\n")
        lesen, schreiben = os.pipe()
        p = subprocess.Popen([e2e.TESTBAU, "--probe", self.mc, "--mit-neoforge"],
                             env=self.angebot.umgebung(self.tmp, self.home),
                             stdout=schreiben, stderr=subprocess.PIPE)
        os.close(schreiben)
        try:
            ids = self.warten_auf_installer(p)
            os.close(lesen)
            lesen = None
            open(os.path.join(self.mc, "weiter"), "w").close()
            rc = p.wait(timeout=60)
        finally:
            if lesen is not None:
                os.close(lesen)
            if p.poll() is None:
                p.kill()
                p.wait()
        fehler = p.stderr.read().decode()
        p.stderr.close()
        self.assertEqual(rc, 128 + signal.SIGPIPE, fehler)
        self.assertEqual(fehler, "")
        self.sauber(ids)
        self.abbruch_im_protokoll("Ausgabe geschlossen")

    def test_sigterm_behaelt_launcher_aenderung_und_installiert_wieder(self):
        # A launcher changed the file while the installer ran; closing the program takes back
        # only the installer's profile. The version file it left alone is no NeoForge: the
        # next run runs the installer again.
        self.ordner_vorbereiten("schlafen\n")
        p = subprocess.Popen([e2e.TESTBAU, "--probe", self.mc, "--mit-neoforge"],
                             env=self.angebot.umgebung(self.tmp, self.home),
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            ids = self.warten_auf_installer(p)
            pfad = os.path.join(self.mc, PROFILE)
            doc = self.json_datei(PROFILE)
            doc["profiles"]["a1b2c3"]["name"] = "Umbenannt"
            doc["profiles"]["neu"] = {"name": "Neu", "type": "custom", "lastVersionId": "1.20.4"}
            with open(pfad, "w", encoding="utf-8") as f:
                json.dump(doc, f, indent=2)
            p.send_signal(signal.SIGTERM)
            p.wait(timeout=60)  # its exit code is the closing tests' business
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        p.stderr.close()
        self.assertEqual([i for i in ids if lebt(i)], [], "installer processes left running")
        profile = self.json_datei(PROFILE)["profiles"]
        self.assertEqual(list(profile), ["a1b2c3", "latest-release", "neu"])
        self.assertEqual(profile["a1b2c3"]["name"], "Umbenannt")
        self.assertEqual(e2e.datei_bytes(os.path.join(self.mc, STORE)), self.vorher[STORE])
        self.temp_leer()
        self.assertTrue(os.path.isfile(os.path.join(
            self.mc, "versions", f"neoforge-{NEOFORGE}", f"neoforge-{NEOFORGE}.json")))

        self.angebot_setzen()
        rc, aus, err = self.probe("--probe", self.mc, "--mit-neoforge")
        self.assertEqual((rc, err), (0, ""), aus)
        self.assertIn(e2e.INSTALLER_PFAD, e2e.SERVER.anfragen)
        self.assertIn(f"NeoForge {NEOFORGE} ist eingerichtet.", aus)
        self.assertEqual(list(self.json_datei(PROFILE)["profiles"]),
                         ["a1b2c3", "latest-release", "neu", "vilm-tronk"])

    def test_befehl_beenden(self):
        # The page's `beenden` while `installieren` runs, through the commands, ending the
        # program the way the window shell does once its loop is over.
        jetzt = os.path.join(self.ordner, "jetzt-beenden")
        self.beenden_mitten([e2e.BIBLIOTHEK, "beenden", self.mc, jetzt],
                            lambda p: open(jetzt, "w").close())
        self.abbruch_im_protokoll("beendet über die Seite")

    def test_ordner_getoeteter_laeufe_gehen_mit_dem_naechsten_lauf(self):
        # A live run (the installer sleeps) and a run killed with SIGKILL in the same place, and
        # folders that only look alike. The next run removes exactly the killed runs' folders,
        # in the system's temporary folder and in the cache folder.
        self.angebot_setzen(verhalten="schlafen\n")
        umgebung = self.angebot.umgebung(self.tmp, self.home)
        cache = os.path.join(self.home, "cache")
        umgebung["XDG_CACHE_HOME"] = cache
        os.makedirs(cache)
        tote = [os.path.join(self.tmp, "vilm-tronk-Tot123"), os.path.join(cache, "vilm-tronk-tot456")]
        for t in tote:
            os.makedirs(os.path.join(t, "jdk", "bin"))
            open(os.path.join(t, "jdk", "bin", "java"), "w").close()
        ziel = os.path.join(self.ordner, "ziel")
        os.makedirs(ziel)
        open(os.path.join(ziel, "bleibt"), "w").close()
        fremde = ["vilm-tronk-zulang7", "vilm-tronk-ab-12", "vilm-tronk-Datei1", "vilm-tronk-Link12",
                  "vilm-tronk-abc"]
        for n in ("vilm-tronk-zulang7", "vilm-tronk-ab-12", "vilm-tronk-abc"):
            os.makedirs(os.path.join(self.tmp, n))
        open(os.path.join(self.tmp, "vilm-tronk-Datei1"), "w").close()
        os.symlink(ziel, os.path.join(self.tmp, "vilm-tronk-Link12"))

        def starten(name):
            mc = os.path.join(self.ordner, name)
            e2e.ordner_bauen(mc)
            vorher = set(os.listdir(self.tmp))
            p = subprocess.Popen([e2e.TESTBAU, "--probe", mc, "--mit-neoforge"], env=umgebung,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            pids = os.path.join(mc, "installer-pids")
            for _ in range(1200):
                if os.path.exists(pids) or p.poll() is not None:
                    break
                time.sleep(0.05)
            self.assertTrue(os.path.exists(pids), f"{name}: the installer never ran")
            neu = set(os.listdir(self.tmp)) - vorher
            self.assertEqual(len(neu), 1, neu)
            return p, os.path.join(self.tmp, neu.pop())

        lebend, lebend_ordner = starten("lebend")
        try:
            getoetet, getoetet_ordner = starten("getoetet")
            getoetet.kill()
            getoetet.wait()
            self.assertTrue(hat_java(getoetet_ordner), "the killed run left no runtime")
            mc = os.path.join(self.ordner, "naechster")
            e2e.ordner_bauen(mc)
            r = subprocess.run([e2e.TESTBAU, "--probe", mc], env=umgebung, capture_output=True,
                               timeout=120)
            self.assertEqual(r.returncode, 0, r.stdout.decode() + r.stderr.decode())
            self.assertFalse(os.path.exists(getoetet_ordner), "the killed run's folder stayed")
            for t in tote:
                self.assertFalse(os.path.exists(t), t)
            self.assertTrue(hat_java(lebend_ordner), "the live run's folder was touched")
            self.assertEqual(sorted(os.listdir(self.tmp)),
                             sorted(fremde + [os.path.basename(lebend_ordner)]))
            self.assertEqual(os.listdir(ziel), ["bleibt"])
            self.assertEqual(os.listdir(cache), [])
            # The live run still ends cleanly, its folder with it.
            lebend.send_signal(signal.SIGTERM)
            self.assertEqual(lebend.wait(timeout=60), 128 + signal.SIGTERM)
            self.assertFalse(os.path.exists(lebend_ordner))
        finally:
            for p in (lebend,):
                if p.poll() is None:
                    p.kill()
                    p.wait()

    def test_nach_sigkill_im_installer_raeumt_der_naechste_lauf_auf(self):
        # SIGKILL (or a power cut) while the installer runs: nothing of ours can clean up. The
        # installer's helper, in its group, lives on, and the installer's profile stays in the
        # files. The next run ends that helper, takes the profile back and removes the folder.
        self.ordner_vorbereiten("schlafen\nhelfer\nterm_taub\n")
        p = subprocess.Popen([e2e.TESTBAU, "--probe", self.mc, "--mit-neoforge"],
                             env=self.angebot.umgebung(self.tmp, self.home),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            ids = self.warten_auf_installer(p)
        finally:
            p.kill()
            p.wait()
        self.addCleanup(lambda: [os.kill(i, signal.SIGKILL) for i in ids if lebt(i)])
        (toter_ordner,) = [os.path.join(self.tmp, n) for n in os.listdir(self.tmp)]
        # On record before the installer ran: the profiles and the installer's group.
        with open(os.path.join(toter_ordner, "ruecknahme.json"), encoding="utf-8") as f:
            ruecknahme = json.load(f)
        self.assertEqual(ruecknahme["gruppe"], ids[0])
        self.assertEqual([d["datei"] for d in ruecknahme["dateien"]],
                         [os.path.join(self.mc, n) for n in (PROFILE, STORE)])
        rc, aus, err = self.probe("--probe", self.mc)
        self.assertEqual((rc, err), (0, ""), aus)
        self.assertEqual([i for i in ids if lebt(i)], [], "a process of the killed run is left")
        self.assertEqual(installer_prozesse(self.mc), [])
        self.assertFalse(os.path.exists(toter_ordner))
        self.temp_leer()
        # Only the player's profiles and ours; the file as before the killed run apart from ours.
        for n in (PROFILE, STORE):
            doc = self.json_datei(n)
            vorher = json.loads(self.vorher[n])
            self.assertEqual(list(doc.get("profiles", {})),
                             list(vorher.get("profiles", {})) + ["vilm-tronk"], n)
            del doc["profiles"]["vilm-tronk"]
            if "profiles" not in vorher:
                del doc["profiles"]
            self.assertEqual(doc, vorher, n)
        ordner = os.path.join(self.home, ".local", "state", "vilm-tronk")
        protokoll = "".join(open(os.path.join(ordner, n), encoding="utf-8").read()
                            for n in sorted(os.listdir(ordner)))
        self.assertRegex(protokoll, r"ruecknahme +" + re.escape(toter_ordner)
                         + r": [12] Prozesse beendet, zurückgeschrieben: ")

    @unittest.skipUnless(sys.platform.startswith("linux"), "PR_SET_PDEATHSIG is Linux's")
    def test_sigkill_des_programms_nimmt_das_kind_mit(self):
        self.ordner_vorbereiten("schlafen\n")
        p = subprocess.Popen([e2e.TESTBAU, "--probe", self.mc, "--mit-neoforge"],
                             env=self.angebot.umgebung(self.tmp, self.home),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ids = self.warten_auf_installer(p)
        p.kill()
        p.wait()
        for _ in range(500):
            if not any(lebt(i) for i in ids):
                break
            time.sleep(0.01)
        self.assertEqual([i for i in ids if lebt(i)], [], "the installer outlived a SIGKILL of ours")


class Tropfen(BaseHTTPRequestHandler):
    """Adoptium's answer, and a runtime archive that arrives one KiB every 50 ms for ever."""

    def do_GET(self):
        if self.path.startswith(e2e.ADOPTIUM_PFAD):
            link = f"{self.server.basis}/jre/{e2e.JRE_NAME}"
            antwort = json.dumps([{"binary": {"image_type": "jre", "os": "mac", "package": {
                "name": e2e.JRE_NAME, "link": link, "checksum": "a" * 64,
                "size": 100 << 20}}}]).encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(antwort)))
            self.end_headers()
            self.wfile.write(antwort)
            return
        self.send_response(200)
        self.send_header("Content-Length", str(100 << 20))
        self.end_headers()
        try:
            while True:
                self.wfile.write(b"\0" * 1024)
                self.wfile.flush()
                time.sleep(0.05)
        except OSError:
            self.server.getrennt.set()

    def log_message(self, *a):
        pass


class Download(Fall):
    def setUp(self):
        super().setUp()
        self.langsam = ThreadingHTTPServer(("127.0.0.1", 0), Tropfen)
        self.langsam.daemon_threads = True
        kontext = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ca = os.path.dirname(e2e.CA)
        kontext.load_cert_chain(os.path.join(ca, "server.pem"), os.path.join(ca, "server.key"))
        self.langsam.socket = kontext.wrap_socket(self.langsam.socket, server_side=True)
        self.langsam.basis = f"https://127.0.0.1:{self.langsam.server_address[1]}"
        self.langsam.getrennt = threading.Event()
        threading.Thread(target=self.langsam.serve_forever, daemon=True).start()

    def tearDown(self):
        self.langsam.shutdown()
        self.langsam.server_close()

    def test_sigterm_waehrend_des_java_downloads(self):
        e2e.ordner_bauen(self.mc)
        umgebung = self.angebot.umgebung(self.tmp, self.home)
        umgebung["VILM_TEST_ADOPTIUM_API"] = self.langsam.basis
        p = subprocess.Popen([e2e.TESTBAU, "--probe", self.mc, "--mit-neoforge"], env=umgebung,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            gelesen = b""
            ende = time.monotonic() + 60
            while b"Lade Java" not in gelesen and time.monotonic() < ende:
                bereit, _, _ = select.select([p.stdout], [], [], 1)
                if bereit:
                    stueck = os.read(p.stdout.fileno(), 4096)
                    if not stueck:
                        break
                    gelesen += stueck
            self.assertIn(b"Lade Java", gelesen, "the download never started")
            start = time.monotonic()
            p.send_signal(signal.SIGTERM)
            rc = p.wait(timeout=60)
            dauer = time.monotonic() - start
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
            p.stdout.close()
            fehler = p.stderr.read().decode()
            p.stderr.close()
        self.assertEqual(rc, 128 + signal.SIGTERM, fehler)
        # The transfer was abandoned, not waited for: the server saw the connection go.
        self.assertTrue(self.langsam.getrennt.wait(30))
        self.temp_leer()
        abbruch_im_protokoll(self, "Signal SIGTERM")
        print(f"{self.id()}: ended {dauer * 1000:.0f} ms after SIGTERM", file=sys.stderr)


class Entpacken(Fall):
    """The program closed while the runtime, of many thousand files, is being unpacked: the
    unpack stops, and nothing of the run stays behind. SIGTERM and the window's end, ten runs
    each."""
    VIELE = 100000
    RUNDEN = 10

    def setUp(self):
        super().setUp()
        self.angebot_setzen(viele=self.VIELE)

    def mitten_im_entpacken(self, p):
        """Waits until the run has unpacked part of the runtime."""
        muster = os.path.join(self.tmp, "vilm-tronk-*", "jre", "jdk-21.0.5+11-jre", "lib",
                              "viele", "001")
        for _ in range(4800):
            if glob.glob(muster):
                return
            if p.poll() is not None:
                self.fail(f"ended before the unpack: {p.returncode}")
            time.sleep(0.025)
        self.fail("the unpack never began")

    def nichts_geblieben(self, wo):
        self.assertEqual(os.listdir(self.tmp), [], f"{wo}: the run's folder stayed")
        cache = os.path.join(self.home, ".cache")
        if os.path.isdir(cache):
            self.assertEqual([n for n in os.listdir(cache) if n.startswith("vilm-tronk-")], [], wo)

    def runde(self, befehl, beenden):
        """One run ended mid-unpack: exit code, standard error, output, seconds taken."""
        shutil.rmtree(self.mc, ignore_errors=True)
        e2e.ordner_bauen(self.mc)
        ausgabe = os.path.join(self.ordner, "ausgabe")
        with open(ausgabe, "wb") as aus:
            p = subprocess.Popen(befehl, env=self.angebot.umgebung(self.tmp, self.home),
                                 stdout=aus, stderr=subprocess.PIPE)
        try:
            self.mitten_im_entpacken(p)
            start = time.monotonic()
            beenden(p)
            rc = p.wait(timeout=60)
            dauer = time.monotonic() - start
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        fehler = p.stderr.read().decode()
        p.stderr.close()
        with open(ausgabe, encoding="utf-8") as f:
            return rc, fehler, f.read(), dauer

    def test_sigterm_mitten_im_entpacken(self):
        dauern = []
        for runde in range(self.RUNDEN):
            with self.subTest(runde=runde):
                rc, fehler, aus, dauer = self.runde(
                    [e2e.TESTBAU, "--probe", self.mc, "--mit-neoforge"],
                    lambda p: p.send_signal(signal.SIGTERM))
                dauern.append(dauer)
                self.assertNotIn("Java ist bereit", aus, "the unpack was over already")
                self.assertEqual(rc, 128 + signal.SIGTERM, fehler)
                self.assertTrue(aus.endswith(
                    "\nABBRUCH: Unterbrochen\n"
                    "  Der Trockenmodus wurde beendet, bevor er fertig war.\n"
                    "  technisch: Signal SIGTERM\n"), aus[-400:])
                self.nichts_geblieben(f"run {runde}")
                abbruch_im_protokoll(self, "Signal SIGTERM")
        print(f"{self.id()}: ended {min(dauern) * 1000:.0f} to {max(dauern) * 1000:.0f} ms "
              "after SIGTERM", file=sys.stderr)

    def test_sigterm_mitten_im_entpacken_mit_voller_ausgabe(self):
        # `--probe … | less`: nobody reads, the pipe is full, and the program cannot print its
        # end; it lingers until the reader goes on. The run's folder must be gone all the same.
        if not os.path.isdir("/proc/self/fd"):
            self.skipTest("fills the pipe through a description of its own, from /proc (Linux)")
        log_ordner = os.path.join(self.home, ".local", "state", "vilm-tronk")
        for runde in range(self.RUNDEN):
            with self.subTest(runde=runde):
                shutil.rmtree(self.mc, ignore_errors=True)
                shutil.rmtree(log_ordner, ignore_errors=True)
                e2e.ordner_bauen(self.mc)
                lesen, schreiben = os.pipe()
                p = subprocess.Popen([e2e.TESTBAU, "--probe", self.mc, "--mit-neoforge"],
                                     env=self.angebot.umgebung(self.tmp, self.home),
                                     stdout=schreiben, stderr=subprocess.DEVNULL)
                try:
                    self.mitten_im_entpacken(p)
                    # Filled through a description of our own: the program's stays blocking.
                    os.close(schreiben)
                    schreiben = os.open(f"/proc/self/fd/{lesen}", os.O_WRONLY | os.O_NONBLOCK)
                    try:
                        while True:
                            os.write(schreiben, b"#" * 4096)
                    except BlockingIOError:
                        pass
                    os.close(schreiben)
                    schreiben = None
                    p.send_signal(signal.SIGTERM)
                    # The log is complete before the program prints its end.
                    for _ in range(2400):
                        if any(" ende " in z for n in os.listdir(log_ordner)
                               for z in open(os.path.join(log_ordner, n), encoding="utf-8")):
                            break
                        time.sleep(0.025)
                    with os.fdopen(lesen, "rb") as f:
                        lesen = None
                        aus = f.read().decode()
                    rc = p.wait(timeout=60)
                finally:
                    for fd in (lesen, schreiben):
                        if fd is not None:
                            os.close(fd)
                    if p.poll() is None:
                        p.kill()
                        p.wait()
                self.assertEqual(rc, 128 + signal.SIGTERM)
                self.assertTrue(aus.endswith("  technisch: Signal SIGTERM\n"), aus[-300:])
                self.nichts_geblieben(f"run {runde}")

    def test_fenster_schliessen_mitten_im_entpacken(self):
        # The page's `beenden`, then what the window does once its loop has ended.
        jetzt = os.path.join(self.ordner, "jetzt-beenden")
        dauern = []
        for runde in range(self.RUNDEN):
            with self.subTest(runde=runde):
                if os.path.exists(jetzt):
                    os.remove(jetzt)
                rc, fehler, aus, dauer = self.runde([e2e.BIBLIOTHEK, "beenden", self.mc, jetzt],
                                                    lambda p: open(jetzt, "w").close())
                dauern.append(dauer)
                self.assertNotIn("Java ist bereit", aus, "the unpack was over already")
                self.assertEqual(rc, 0, fehler)
                self.nichts_geblieben(f"run {runde}")
        print(f"{self.id()}: ended {min(dauern) * 1000:.0f} to {max(dauern) * 1000:.0f} ms "
              "after the close", file=sys.stderr)


class Kind(Fall):
    """What the installer child gets and where it runs."""

    def aufruf(self):
        return self.json_datei("installer-aufruf.json")

    def test_haelt_nur_seine_standardkanaele(self):
        e2e.ordner_bauen(self.mc)
        rc, aus, err = self.probe("--probe", self.mc, "--mit-neoforge")
        self.assertEqual((rc, err), (0, ""), aus)
        # No download connection, no socket pair of the HTTP client, no file of ours.
        self.assertEqual(self.aufruf()["deskriptoren"], [0, 1, 2])

    def test_relativer_ordner_wird_einmal_absolut(self):
        e2e.ordner_bauen(self.mc)
        os.makedirs(os.path.join(self.ordner, "unter"))
        umgebung = self.angebot.umgebung(self.tmp, self.home)
        unter = os.path.join(self.ordner, "unter")
        # Made absolute, "." dropped; ".." stays, for a link in the path would change it.
        faelle = [(self.ordner, "minecraft", self.mc), (self.ordner, "./minecraft/", self.mc),
                  (unter, "../minecraft", os.path.join(unter, "..", "minecraft"))]
        for arbeitsordner, relativ, mc in faelle:
            with self.subTest(relativ=relativ):
                shutil.rmtree(os.path.join(self.mc, "versions"), ignore_errors=True)
                r = subprocess.run([e2e.TESTBAU, "--probe", relativ, "--mit-neoforge"],
                                   cwd=arbeitsordner, env=umgebung, capture_output=True,
                                   timeout=120)
                self.assertEqual(r.returncode, 0, r.stdout.decode() + r.stderr.decode())
                # The report names the folder as it was given.
                self.assertIn(f"Ordner: {relativ}\n", r.stdout.decode())
                self.assertEqual(self.aufruf()["argumente"][3], mc)
                self.assertTrue(os.path.isfile(os.path.join(
                    self.mc, "versions", f"neoforge-{NEOFORGE}", f"neoforge-{NEOFORGE}.json")))
                for n in (PROFILE, STORE):
                    unser = self.json_datei(n)["profiles"]["vilm-tronk"]
                    self.assertEqual(unser["gameDir"], os.path.join(mc, "vilm-tronk"))
                self.temp_leer()

    def test_eltern_ignoriert_sigchld(self):
        # An ignored SIGCHLD makes waiting for the installer fail (ECHILD): a whole install
        # would count as failed and leave the installer's profile behind.
        e2e.ordner_bauen(self.mc)
        r = subprocess.run([e2e.TESTBAU, "--probe", self.mc, "--mit-neoforge"],
                           env=self.angebot.umgebung(self.tmp, self.home), capture_output=True,
                           timeout=120, preexec_fn=eltern_wie_ein_dienst)
        for n in (PROFILE, STORE):
            self.assertNotIn("neoforge", self.json_datei(n).get("profiles", {}), n)
        self.assertEqual(r.returncode, 0, r.stdout.decode() + r.stderr.decode())
        self.assertIn(f"NeoForge {NEOFORGE} ist eingerichtet.", r.stdout.decode())
        self.temp_leer()

    @unittest.skipUnless(sys.platform.startswith("linux"), "a tmpfs mount is Linux's")
    def test_temp_ordner_auf_noexec(self):
        # A mount namespace of its own: the mount goes with the process, whatever happens.
        versuch = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                   'mount -t tmpfs -o noexec tmpfs "$0"', self.tmp]
        if shutil.which("unshare") is None or subprocess.run(versuch,
                                                             capture_output=True).returncode:
            self.skipTest("mounting a tmpfs is not permitted here")
        skript = r'''
            mount -t tmpfs -o noexec,size=256m vilm-noexec "$TMPDIR" || exit 77
            cp /bin/true "$TMPDIR/versuch" && "$TMPDIR/versuch" 2>/dev/null && exit 78
            rm -f "$TMPDIR/versuch"
            "$@"
            rc=$?
            ls -A "$TMPDIR" >"$REST"
            exit $rc
        '''
        e2e.ordner_bauen(self.mc)
        umgebung = self.angebot.umgebung(self.tmp, self.home)
        umgebung.pop("XDG_CACHE_HOME", None)
        umgebung["REST"] = os.path.join(self.ordner, "rest")
        r = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", skript,
                            "sh", e2e.TESTBAU, "--probe", self.mc, "--mit-neoforge"],
                           env=umgebung, capture_output=True, timeout=300)
        self.assertNotEqual(r.returncode, 77, r.stderr.decode())
        self.assertNotEqual(r.returncode, 78, "the tmpfs allowed executing")
        self.assertEqual(r.returncode, 0, r.stdout.decode() + r.stderr.decode())
        # Java ran from the user's cache folder, and nothing of the run stayed there or in
        # the system's temporary folder.
        cache = os.path.join(self.home, ".cache")
        arbeit = self.aufruf()["arbeitsordner"]
        self.assertEqual(os.path.dirname(arbeit), cache)
        self.assertTrue(os.path.basename(arbeit).startswith("vilm-tronk-"))
        self.assertEqual(os.listdir(cache), [])
        with open(umgebung["REST"]) as f:
            self.assertEqual(f.read(), "")


if __name__ == "__main__":
    unittest.main()
