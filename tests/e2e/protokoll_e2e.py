#!/usr/bin/env python3
"""The log of every run, read back after real runs: the test build's dry run (--probe) and the
window's commands through e2e_befehle, against the loopback HTTPS server of e2e_umgebung.py.

Needs the VILM_E2E_* variables of e2e_umgebung.py and VILM_E2E_BEFEHLE.
"""
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_umgebung as e2e  # noqa: E402
from e2e_umgebung import setUpModule, tearDownModule  # noqa: E402,F401

BEFEHLE = os.environ.get("VILM_E2E_BEFEHLE", "")
NAME = re.compile(r"^\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d_[a-z]+(-\d+)?\.log$")
ZEIT = re.compile(r"^\d\d:\d\d:\d\d\.\d{3}$")
BEGINN = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d\d:\d\d$")


def installer_zeilen(zeilen):
    """Every line the stand-in installer writes on standard output, in order (see falsches_java)."""
    z = ["JVM info: Vilm Test - 21.0.5 - 21.0.5+11-LTS", "Target Directory: {mc}",
         "Extracting main jar...", "Considering minecraft client jar"]
    for i in range(zeilen):
        z += [f"Downloading library from https://maven.neoforged.net/releases/net/neoforged/lib{i}.jar",
              "\tDownload completed: Checksum validated."]
    z += ["Task: DOWNLOAD_MOJMAPS",
          "Processor: net.neoforged.installertools:binarypatcher: Loading patch files",
          "  Extracting: /data/client.lzma", "  Splitting: client-1.21.1-srg.jar"]
    return z


def lesen(pfad):
    """The log as (art, text) pairs; every line must have the time stamp and the columns."""
    with open(pfad, "rb") as f:
        roh = f.read()
    text = roh.decode("utf-8")  # fails on anything that is not UTF-8
    assert "\r" not in text and text.endswith("\n"), "LF line ends, last line complete"
    zeilen = []
    for z in text[:-1].split("\n"):
        assert ZEIT.match(z[:12]) and z[12] == " " and z[27] == " ", f"Zeile ohne Form: {z!r}"
        zeilen.append((z[13:27].rstrip(), z[28:]))
    return zeilen


class Protokollfall(e2e.Fall):
    def setUp(self):
        super().setUp()
        self.logs = os.path.join(self.home, ".local", "state", "vilm-tronk")

    def umgebung(self, env):
        u = self.angebot.umgebung(self.tmp, self.home)
        u.pop("XDG_STATE_HOME", None)
        u.update(env or {})
        return u

    def probe(self, *args, env=None, timeout=120):
        r = subprocess.run([e2e.TESTBAU, *args], env=self.umgebung(env), capture_output=True,
                           timeout=timeout)
        return r.returncode, r.stdout.decode(), r.stderr.decode()

    def befehl(self, name, env=None):
        u = self.umgebung(env)
        u["VILM_TRONK_MC_ORDNER"] = self.mc
        r = subprocess.run([BEFEHLE, name], env=u, capture_output=True, timeout=120)
        return r.returncode, r.stdout.decode(), r.stderr.decode()

    def log_dateien(self, ordner=None):
        ordner = ordner or self.logs
        return sorted(os.listdir(ordner)) if os.path.isdir(ordner) else []

    def einziges_log(self, ordner=None):
        namen = self.log_dateien(ordner)
        self.assertEqual(len(namen), 1, namen)
        self.assertRegex(namen[0], NAME)
        return namen[0], lesen(os.path.join(ordner or self.logs, namen[0]))

    def in_reihenfolge(self, zeilen, teile):
        """Each part, (art, text or compiled pattern), found after the one before."""
        i = 0
        for art, text in teile:
            while i < len(zeilen):
                a, t = zeilen[i]
                i += 1
                if a == art and (text.fullmatch(t) if isinstance(text, re.Pattern) else t == text):
                    break
            else:
                self.fail(f"nicht gefunden (in dieser Reihenfolge): {art} {text!r}\n"
                          + "\n".join(f"{a} {t}" for a, t in zeilen))


def geladen(url, digest=None, praefix=False):
    """The two lines of one download: the request, then size, digest and result."""
    ende = rf", sha(256|512) {digest}, ok" if digest else r", sha(256|512) [0-9a-f]+, ok"
    u = re.escape(url) + (r"\S*" if praefix else "")
    return [("download", re.compile(r"GET " + u + r"( → .*)?")),
            ("download", re.compile(u + r": \d+ Bytes" + ende))]


class ProtokollInhalt(Protokollfall):
    """One table over the run's outcomes: the log's parts, in order."""

    def kopf(self, aufruf, modus, launcher="wird nicht geprüft"):
        return [("beginn", BEGINN), ("programm", "Vilm-Tronk-Installer 1.0.0"),
                ("system", re.compile(r"(linux|macos) (x86_64|arm64) \(.+\)")),
                ("aufruf", aufruf), ("modus", modus), ("minecraft", self.mc),
                ("launcher", launcher)]

    def fehler_teile(self, aus):
        """The abort block the dry run printed, as the log must hold it."""
        m = re.search(r"\nABBRUCH: (.*)\n  (.*)\n  technisch: ((?:.|\n)*)\n$", aus)
        self.assertIsNotNone(m, aus)
        teile = [("ergebnis", "Fehler"), ("fehler.titel", m.group(1)), ("fehler.text", m.group(2))]
        return teile + [("fehler.technik", z) for z in m.group(3).split("\n")]

    def pruefen(self, aus, zeilen, teile):
        self.in_reihenfolge(zeilen, teile)
        self.assertEqual([a for a, _ in zeilen[:7]],
                         ["beginn", "programm", "system", "aufruf", "modus", "minecraft",
                          "launcher"])
        self.assertEqual(zeilen[-1][0], "ende")
        self.assertRegex(zeilen[-1][1], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d\d:\d\d "
                                        r"\(nach \d+\.\d s\)$")
        if aus is not None:
            # Progress: exactly the lines the dry run printed, deduplicated the same way.
            gedruckt = [z for z in aus.split("\n") if z.startswith("[")]
            self.assertEqual([t for a, t in zeilen if a == "fortschritt"], gedruckt)

    def test_jeder_ausgang(self):
        s = e2e.SERVER
        lp = os.path.join(self.mc, "launcher_profiles.json")
        spiel = os.path.join(self.mc, "vilm-tronk")
        gesichert = [("sicherung", lp + ".vor-vilm-tronk: angelegt (Stand vor der ersten Änderung)"),
                     ("sicherung", lp + ".vilm-tronk.bak: angelegt")]
        temp_weg = ("temp_ordner", re.compile(r"/.*/vilm-tronk-[A-Za-z0-9]{6}: gelöscht"))
        automodpack = s.basis + e2e.AUTOMODPACK_PFAD
        installer = s.basis + e2e.INSTALLER_PFAD
        adoptium = s.basis + e2e.ADOPTIUM_PFAD

        def nichts(fall):
            pass

        def jre_kaputt(fall):
            with open(os.path.join(s.inhalt, "jre", e2e.JRE_NAME), "wb") as f:
                f.write(b"kein gzip")

        def automodpack_kaputt(fall):
            with open(os.path.join(s.inhalt, e2e.AUTOMODPACK_PFAD.lstrip("/")), "wb") as f:
                f.write(b"manipuliert")

        def profil_kaputt(fall):
            with open(os.path.join(fall.mc, "launcher_profiles.json"), "w") as f:
                f.write('{"profiles": [1]}')

        def lies_mich_ordner(fall):
            os.makedirs(os.path.join(fall.mc, "vilm-tronk", "LIES MICH.txt"))

        faelle = [
            # name, args, angebot, vorher, erfolg, parts after the head
            ("Probelauf", [], {}, nichts, True,
             [("profil_datei", os.path.join(self.mc, "launcher_profiles.json")),
              ("fortschritt", re.compile(r"\[java +\] uebersprungen +Im Probelauf ausgelassen\.")),
              *geladen(automodpack, self.angebot.automodpack_digest),
              ("automodpack", os.path.join(spiel, "mods", e2e.AUTOMODPACK) + ": in mods gelegt"),
              ("options", os.path.join(spiel, "options.txt") + ": geschrieben (lang:de_de)"),
              *gesichert,
              ("fortschritt", re.compile(r"\[fertig +\] fertig +Alles bereit!")), temp_weg,
              ("ergebnis", "ok"), ("ergebnis", re.compile(r'\{"spielordner":.*"nachladen_mb":150\}'))]),
            ("mit NeoForge", ["--mit-neoforge"], {"verhalten": "zeilen=3"}, nichts, True,
             [*geladen(adoptium + "?architecture=", praefix=True), ("fortschritt", re.compile(r".*Lade Java.*")),
              ("download", re.compile(re.escape(s.basis) + "/jre/" + re.escape(e2e.JRE_NAME) + r": .*, ok")),
              *geladen(installer + ".sha256"), *geladen(installer), *gesichert,
              ("installer", re.compile(r".*/bin/java -jar .*neoforge-21\.1\.226-installer\.jar "
                                       r"--install-client " + re.escape(self.mc) + r" \(Arbeitsordner .*\)")),
              ("stdout", "Successfully installed client into launcher."),
              ("installer", "beendet mit Status 0"),
              ("profil_datei", lp + ": Profil des Installers zurückgenommen (nach dem Installer)"),
              ("fortschritt", re.compile(r"\[neoforge +\] fertig +NeoForge 21\.1\.226 ist eingerichtet\.")),
              *geladen(automodpack), gesichert[1], temp_weg, ("ergebnis", "ok")]),
            ("Profildatei kaputt", [], {}, profil_kaputt, False, []),
            ("Java beschädigt", ["--mit-neoforge"], {}, jre_kaputt, False,
             [("download", re.compile(r".*/jre/.*: \d+ Bytes.*, Prüfsumme falsch, erwartet [0-9a-f]{64}"))]),
            ("NeoForge scheitert", ["--mit-neoforge"], {"verhalten": "exit=1\nstderr=kaputt"},
             nichts, False,
             [("stderr", "kaputt"), ("installer", "beendet mit Status 1")]),
            ("AutoModpack beschädigt", [], {}, automodpack_kaputt, False,
             [("download", re.compile(re.escape(automodpack) + r": 11 Bytes, sha(256|512) [0-9a-f]+, "
                                      r"Prüfsumme falsch, erwartet [0-9a-f]+"))]),
            ("Profil-Schritt scheitert", [], {}, lies_mich_ordner, False,
             [("fortschritt", re.compile(r"\[profil +\] laeuft .*"))]),
        ]
        for name, args, angebot, vorher, erfolg, teile in faelle:
            with self.subTest(name):
                shutil.rmtree(self.mc, ignore_errors=True)
                shutil.rmtree(self.logs, ignore_errors=True)
                self.angebot_setzen(**angebot)
                e2e.ordner_bauen(self.mc)
                vorher(self)
                rc, aus, err = self.probe("--probe", self.mc, *args)
                self.assertEqual((rc, err), (0 if erfolg else 1, ""), aus)
                _, zeilen = self.einziges_log()
                modus = "installieren" if args else "probelauf"
                ende = [] if erfolg else self.fehler_teile(aus)
                self.pruefen(aus, zeilen, self.kopf("probe", modus) + teile + ende)
                if not erfolg:
                    self.assertNotIn(("ergebnis", "ok"), zeilen)

    def test_zweiter_lauf_sagt_was_blieb(self):
        # What a second run finds and keeps, each in its line: the jar, options.txt and the
        # first backup stay; an unreadable server list is set aside.
        e2e.ordner_bauen(self.mc)
        self.assertEqual(self.probe("--probe", self.mc)[0], 0)
        lp = os.path.join(self.mc, "launcher_profiles.json")
        spiel = os.path.join(self.mc, "vilm-tronk")
        liste = os.path.join(spiel, "servers.dat")
        with open(liste, "wb") as f:
            f.write(b"kein NBT")
        shutil.rmtree(self.logs)
        rc, aus, err = self.probe("--probe", self.mc)
        self.assertEqual((rc, err), (0, ""), aus)
        _, zeilen = self.einziges_log()
        self.in_reihenfolge(zeilen, [
            ("automodpack", os.path.join(spiel, "mods", e2e.AUTOMODPACK) + ": schon da und aktuell"),
            ("server_liste", re.compile(re.escape(liste) + r": unlesbar \(.+\), beiseitegelegt als "
                                        + re.escape(liste + ".unlesbar"))),
            ("options", os.path.join(spiel, "options.txt") + ": schon da, bleibt wie es ist"),
            ("sicherung", lp + ".vilm-tronk.bak: angelegt"), ("ergebnis", "ok")])
        self.assertEqual([t for a, t in zeilen if a == "sicherung" and "vor-vilm-tronk" in t], [])
        with open(liste + ".unlesbar", "rb") as f:
            self.assertEqual(f.read(), b"kein NBT")

    def test_der_ganze_installer_ausgabe_nicht_nur_ihr_ende(self):
        self.angebot_setzen(verhalten="zeilen=60\nstderr=erste Warnung\nstderr=zweite Warnung\nexit=3")
        e2e.ordner_bauen(self.mc)
        rc, aus, _ = self.probe("--probe", self.mc, "--mit-neoforge")
        self.assertEqual(rc, 1)
        _, zeilen = self.einziges_log()
        stdout = [t for a, t in zeilen if a == "stdout"]
        erwartet = [z.replace("{mc}", self.mc) for z in installer_zeilen(60)]
        erwartet += ["Successfully installed client into launcher.",
                     "You can delete this installer file now if you wish"]
        self.assertEqual(len(erwartet), 130)
        self.assertEqual(stdout, erwartet)
        self.assertEqual([t for a, t in zeilen if a == "stderr"], ["erste Warnung", "zweite Warnung"])
        # The page's technik holds only the tail; the log holds it as well, after everything.
        technik = [t for a, t in zeilen if a == "fehler.technik"]
        self.assertEqual(technik, erwartet[-40:] + ["--- stderr ---", "erste Warnung", "zweite Warnung"])
        self.assertIn(("installer", "beendet mit Status 3"), zeilen)

    def test_fenster_installieren_reparieren_entfernen(self):
        e2e.ordner_bauen(self.mc)
        for befehl, teile in [
            ("installieren", [*geladen(e2e.SERVER.basis + e2e.INSTALLER_PFAD),
                              ("stdout", "Successfully installed client into launcher."),
                              ("ergebnis", "ok")]),
            ("reparieren", [("installer", "beendet mit Status 0"), ("ergebnis", "ok")]),
            ("entfernen", [("sicherung", os.path.join(self.mc, "launcher_profiles.json")
                            + ".vilm-tronk.bak: angelegt"),
                           ("profil_datei", os.path.join(self.mc, "launcher_profiles.json")
                            + ": Profil ausgetragen"),
                           ("profil_datei", os.path.join(self.mc, "launcher_profiles_microsoft_store.json")
                            + ": Profil ausgetragen"),
                           ("spielordner", os.path.join(self.mc, "vilm-tronk") + ": gelöscht"),
                           ("ergebnis", "ok")]),
        ]:
            with self.subTest(befehl):
                shutil.rmtree(self.logs, ignore_errors=True)
                rc, aus, err = self.befehl(befehl)
                self.assertEqual(rc, 0, aus + err)
                name, zeilen = self.einziges_log()
                self.assertTrue(name.endswith("_" + befehl + ".log"), name)
                # With the folder override the launcher is not checked, and the log says so.
                self.pruefen(None, zeilen, self.kopf("fenster", befehl) + teile)
                gesendet = [json.loads(z.split(" ", 1)[1]) for z in aus.split("\n")
                            if z.startswith("fortschritt ")]
                zeile = e2e.zeile
                erwartet_fortschritt = []
                for f in gesendet:
                    z = zeile(f["schritt"], f["zustand"], f["text"]).rstrip("\n")
                    if not erwartet_fortschritt or erwartet_fortschritt[-1] != z:
                        erwartet_fortschritt.append(z)
                self.assertEqual([t for a, t in zeilen if a == "fortschritt"], erwartet_fortschritt)
        self.assertFalse(os.path.exists(os.path.join(self.mc, "vilm-tronk")))

    def test_fenster_fehler_beim_entfernen(self):
        # A profile file that is not JSON: the removal fails and says so in the log.
        e2e.ordner_bauen(self.mc)
        with open(os.path.join(self.mc, "launcher_profiles.json"), "w") as f:
            f.write("{")
        rc, aus, _ = self.befehl("entfernen")
        self.assertEqual(rc, 1)
        antwort = json.loads(aus.split("ANTWORT abgelehnt ", 1)[1])
        _, zeilen = self.einziges_log()
        self.pruefen(None, zeilen, self.kopf("fenster", "entfernen")
                     + [("ergebnis", "Fehler"), ("fehler.titel", antwort["titel"]),
                        ("fehler.text", antwort["text"]), ("fehler.technik", antwort["technik"])])

    def test_keine_umgebungsvariablen(self):
        e2e.ordner_bauen(self.mc)
        geheim = "geheim-wert-4711"
        rc, _, _ = self.probe("--probe", self.mc, "--mit-neoforge",
                              env={"VILM_E2E_GEHEIMNIS": geheim, "LANG": "de_DE." + geheim})
        self.assertEqual(rc, 0)
        name, _ = self.einziges_log()
        with open(os.path.join(self.logs, name), encoding="utf-8") as f:
            inhalt = f.read()
        self.assertNotIn(geheim, inhalt)
        self.assertNotIn("VILM_TEST_", inhalt)


class ProtokollAblage(Protokollfall):
    """Where the logs go, how many stay, and that a log never stops a run."""

    def test_elfter_lauf_entfernt_den_aeltesten(self):
        e2e.ordner_bauen(self.mc)
        os.makedirs(self.logs)
        fremd = os.path.join(self.logs, "notizen.txt")
        with open(fremd, "w") as f:
            f.write("bleibt")
        namen = []
        for lauf in range(11):
            self.assertEqual(self.probe("--probe", self.mc)[0], 0)
            neu = set(self.log_dateien()) - set(namen) - {"notizen.txt"}
            self.assertEqual(len(neu), 1, f"Lauf {lauf + 1}: {neu}")
            namen.append(neu.pop())
        self.assertEqual(sorted(self.log_dateien()), sorted(namen[1:] + ["notizen.txt"]))
        self.assertNotIn(namen[0], self.log_dateien())
        # Each of the ten is a whole log of its own run.
        for n in namen[1:]:
            self.assertEqual(lesen(os.path.join(self.logs, n))[-1][0], "ende")

    def test_xdg_state_home(self):
        e2e.ordner_bauen(self.mc)
        woanders = os.path.join(self.ordner, "zustand")
        faelle = [({"XDG_STATE_HOME": woanders}, os.path.join(woanders, "vilm-tronk")),
                  ({"XDG_STATE_HOME": "relativ/ordner"}, self.logs),
                  ({"XDG_STATE_HOME": ""}, self.logs)]
        for env, ort in faelle:
            with self.subTest(env=env):
                shutil.rmtree(self.logs, ignore_errors=True)
                shutil.rmtree(woanders, ignore_errors=True)
                self.assertEqual(self.probe("--probe", self.mc, env=env)[0], 0)
                self.einziges_log(ort)
                # Nothing goes into the Minecraft folder for it, nor anywhere else.
                self.assertEqual([d for d in (self.logs, os.path.join(woanders, "vilm-tronk"))
                                  if d != ort and os.path.exists(d)], [])
        self.assertFalse(os.path.exists(os.path.join(self.ordner, "relativ")))
        self.assertFalse(any(n.endswith(".log") for _, _, ns in os.walk(self.mc) for n in ns))

    def test_unschreibbarer_ordner_laesst_den_lauf_gelingen(self):
        # A regular file where the log folder would be: the run neither fails nor prints more.
        e2e.ordner_bauen(self.mc)
        referenz = os.path.join(self.ordner, "referenz")
        e2e.ordner_bauen(referenz)
        rc, aus_ref, _ = self.probe("--probe", referenz)
        self.assertEqual(rc, 0)
        datei = os.path.join(self.ordner, "keinordner")
        with open(datei, "w") as f:
            f.write("x")
        for env in ({"XDG_STATE_HOME": datei}, {"HOME": datei, "XDG_STATE_HOME": ""}):
            with self.subTest(env=env):
                shutil.rmtree(self.mc, ignore_errors=True)
                e2e.ordner_bauen(self.mc)
                rc, aus, err = self.probe("--probe", self.mc, env=env)
                self.assertEqual((rc, err), (0, ""))
                self.assertEqual(e2e.maskieren(aus, self.mc), e2e.maskieren(aus_ref, referenz))
                with open(os.path.join(self.mc, "launcher_profiles.json"), encoding="utf-8") as f:
                    self.assertIn('"vilm-tronk"', f.read())
        with self.subTest("commands"):
            rc, aus, err = self.befehl("installieren", env={"XDG_STATE_HOME": datei})
            self.assertEqual(rc, 0, aus + err)

    def test_abgebrochener_lauf_hinterlaesst_alles_bis_dahin(self):
        # AutoModpack from a server that accepts and never answers: the run waits in the download.
        stumm = socket.socket()
        stumm.bind(("127.0.0.1", 0))
        stumm.listen(4)
        try:
            e2e.ordner_bauen(self.mc)
            env = self.umgebung({"VILM_TEST_MODRINTH_CDN": f"https://127.0.0.1:{stumm.getsockname()[1]}"})
            p = subprocess.Popen([e2e.TESTBAU, "--probe", self.mc], env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                frist = time.monotonic() + 60
                zeilen = []
                while time.monotonic() < frist:
                    namen = self.log_dateien()
                    if namen:
                        zeilen = lesen(os.path.join(self.logs, namen[0]))
                        if zeilen and zeilen[-1][0] == "download":
                            break
                    time.sleep(0.1)
                self.assertEqual(p.poll(), None, "the run is still waiting")
                p.send_signal(signal.SIGKILL)
                p.wait()
            finally:
                if p.poll() is None:
                    p.kill()
                    p.wait()
            zeilen = lesen(os.path.join(self.logs, self.log_dateien()[0]))
            self.assertEqual(zeilen[-1][0], "download")
            self.assertRegex(zeilen[-1][1], r"^GET https://127\.0\.0\.1:\d+" + re.escape(e2e.AUTOMODPACK_PFAD))
            self.assertIn(("fortschritt", e2e.zeile("automodpack", "laeuft", "Prüfe AutoModpack …").rstrip("\n")),
                          zeilen)
            self.assertNotIn("ende", [a for a, _ in zeilen])
        finally:
            stumm.close()


if __name__ == "__main__":
    unittest.main()
