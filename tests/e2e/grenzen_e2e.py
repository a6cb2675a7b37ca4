#!/usr/bin/env python3
"""End to end: the run at its limits: killed at random moments, a second run on the same folder, a
full disk or a file size limit at every write, and what it asks of the kernel.

Needs VILM_E2E_TESTBAU, VILM_E2E_JAVA, VILM_E2E_BIBLIOTHEK, VILM_E2E_QUELLE, VILM_E2E_ARBEIT.
Every file it makes lives below one temporary folder inside VILM_E2E_ARBEIT, removed at the end.
"""
import json
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import sys
import threading
import time
import unittest

import e2e_umgebung as e2e
from e2e_umgebung import setUpModule, tearDownModule  # noqa: F401
from e2e_umgebung import (TESTBAU, INSTALLER_PFAD, AUTOMODPACK_PFAD, AUTOMODPACK, datei_bytes,
                          ordner_bauen, baum, kopf, lies_mich, Fall)


class Abbruch(Fall):
    """SIGKILL at random moments: the profile files are always whole, old or new."""
    RUNDEN = 50

    def test_sigkill_zu_zufaelligen_zeiten(self):
        vorlage = os.path.join(self.ordner, "vorlage")
        ordner_bauen(vorlage)
        # A finished run gives the new content; only the time stamps differ between runs.
        # Every run works on the same path: gameDir holds it.
        ziel = os.path.join(self.ordner, "lauf")
        referenz = ziel
        shutil.copytree(vorlage, referenz)
        umgebung = self.angebot.umgebung(self.tmp, self.home)
        start = time.monotonic()
        r = subprocess.run([TESTBAU, "--probe", referenz], env=umgebung, capture_output=True)
        dauer = time.monotonic() - start
        self.assertEqual(r.returncode, 0, r.stderr)

        def ohne_zeit(daten):
            return re.sub(rb"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", b"<ZEIT>", daten)

        namen = ["launcher_profiles.json", "launcher_profiles_microsoft_store.json"]
        alt = {n: datei_bytes(os.path.join(vorlage, n)) for n in namen}
        neu = {n: ohne_zeit(datei_bytes(os.path.join(referenz, n))) for n in namen}
        shutil.rmtree(referenz)
        zufall = random.Random(int(os.environ.get("VILM_E2E_SAAT", "0")) or None)
        getroffen = 0
        for runde in range(self.RUNDEN):
            shutil.copytree(vorlage, ziel)
            p = subprocess.Popen([TESTBAU, "--probe", ziel], env=umgebung,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(zufall.uniform(0, dauer * 1.1))
            p.send_signal(signal.SIGKILL)
            if p.wait() == -signal.SIGKILL:
                getroffen += 1
            for n in namen:
                daten = datei_bytes(os.path.join(ziel, n))
                json.loads(daten.decode("utf-8-sig"))
                self.assertIn(daten if daten == alt[n] else ohne_zeit(daten), (alt[n], neu[n]),
                              f"Runde {runde}: {n}")
            # The first backup is made once and never again: it must not be cut short.
            for n in namen:
                erste = os.path.join(ziel, n + ".vor-vilm-tronk")
                if os.path.exists(erste):
                    self.assertEqual(datei_bytes(erste), alt[n], f"Runde {runde}: {erste}")
            # A later run is not disturbed by anything the killed one left behind.
            r = subprocess.run([TESTBAU, "--probe", ziel], env=umgebung, capture_output=True)
            self.assertEqual(r.returncode, 0, r.stdout.decode() + r.stderr.decode())
            for n in namen:
                self.assertEqual(ohne_zeit(datei_bytes(os.path.join(ziel, n))), neu[n])
            reste = [d for w, _, ds in os.walk(ziel) for d in ds if d.endswith(".vilm-tronk.tmp")]
            self.assertEqual(reste, [], f"Runde {runde}")
            shutil.rmtree(ziel)
        print(f"{getroffen} von {self.RUNDEN} Läufen mitten im Lauf beendet", file=sys.stderr)


class Gleichzeitig(Fall):
    """A second process on the same Minecraft folder while the first one is in the middle of its
    run (held in its AutoModpack download)."""
    EINEN_MOMENT = ("Einen Moment", "Die Einrichtung läuft schon.", "doppelt gestartet")

    def setUp(self):
        super().setUp()
        e2e.SERVER.halten = threading.Event()
        e2e.SERVER.angekommen = threading.Event()
        self.addCleanup(setattr, e2e.SERVER, "halten", None)
        self.addCleanup(e2e.SERVER.halten.set)

    def erste_probe(self):
        p = subprocess.Popen([TESTBAU, "--probe", self.mc],
                             env=self.angebot.umgebung(self.tmp, self.home),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: p.poll() is None and p.kill())
        if not e2e.SERVER.angekommen.wait(60):
            self.fail("the first run never asked for AutoModpack")
        return p

    def test_zweite_probe_wird_sofort_abgewiesen(self):
        ordner_bauen(self.mc)
        verweis = os.path.join(self.ordner, "verweis")
        os.symlink(self.mc, verweis)
        erste = self.erste_probe()
        vorher = baum(self.mc)
        # The same folder under three spellings. Were it not refused, the run would wait for the
        # held download and run into the timeout.
        for weg in (self.mc, verweis, self.mc + "/"):
            rc, aus, err = self.probe("--probe", weg, timeout=60)
            self.assertEqual((rc, err), (1, ""), weg)
            # Told apart from a second run in the same process: another process holds the folder.
            titel, text, technik = self.EINEN_MOMENT
            technik += ": ein anderer Prozess arbeitet an " + weg
            self.assertEqual(aus, kopf(weg) + self.abbruch(titel, text, technik), weg)
        self.assertEqual(e2e.SERVER.anfragen, [AUTOMODPACK_PFAD], "only the first run asked")
        self.assertEqual(baum(self.mc), vorher)

        e2e.SERVER.halten.set()
        aus, err = erste.communicate(timeout=120)
        self.assertEqual(erste.returncode, 0, aus.decode() + err.decode())
        # Free again once the first has ended, and the lock left no file behind.
        rc, aus, err = self.probe("--probe", verweis)
        self.assertEqual((rc, err), (0, ""), aus)
        self.assertEqual(sorted(os.listdir(self.mc)), [
            "launcher_profiles.json", "launcher_profiles.json.vilm-tronk.bak",
            "launcher_profiles.json.vor-vilm-tronk", "launcher_profiles_microsoft_store.json",
            "launcher_profiles_microsoft_store.json.vilm-tronk.bak",
            "launcher_profiles_microsoft_store.json.vor-vilm-tronk", "vilm-tronk"])
        self.keine_tmp_dateien()

    def test_getoetete_probe_gibt_den_ordner_frei(self):
        ordner_bauen(self.mc)
        erste = self.erste_probe()
        erste.kill()
        erste.wait()
        e2e.SERVER.halten.set()
        rc, aus, err = self.probe("--probe", self.mc)
        self.assertEqual((rc, err), (0, ""), aus)
        self.keine_tmp_dateien()


def ohne_zeit(daten):
    return re.sub(rb"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z", b"<ZEIT>", daten)


class VollePlatte(Fall):
    """The disk runs full, or a file size limit is hit, at every write of a run: each file is
    whole (old or new), the backups are whole, no temp file stays."""
    PROFILDATEIEN = ["launcher_profiles.json", "launcher_profiles_microsoft_store.json"]
    # Larger than the page the first file's rename frees, so that its first backup can be the
    # write that finds the disk full.
    GROSSER_STORE = ('{\n  "settings": {\n    "locale": "de-DE",\n    "notiz": "' + "n" * 9000
                     + '"\n  },\n  "version": 3\n}\n')

    def setUp(self):
        super().setUp()
        self.platte = os.path.join(self.ordner, "platte")
        os.makedirs(self.platte)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", self.platte],
                           capture_output=True)
        if r.returncode != 0:
            self.skipTest("mounting a tmpfs is not permitted here: " + r.stderr.decode())
        self.addCleanup(subprocess.run, ["umount", "-l", self.platte])
        self.mc = os.path.join(self.platte, "minecraft")

    def bauen(self):
        ordner_bauen(self.mc)
        with open(os.path.join(self.mc, self.PROFILDATEIEN[1]), "w", encoding="utf-8") as f:
            f.write(self.GROSSER_STORE)

    def vorbereiten(self):
        """What a whole run writes, once without limits."""
        self.bauen()
        self.alt = {n: self.bytes(n) for n in self.PROFILDATEIEN}
        rc, aus, _ = self.probe("--probe", self.mc)
        self.assertEqual(rc, 0, aus)
        self.neu = {n: ohne_zeit(self.bytes(n)) for n in self.PROFILDATEIEN}
        self.server = self.bytes("vilm-tronk", "servers.dat")
        self.groessen = sorted({len(v) for v in baum(self.mc).values() if v is not None})
        shutil.rmtree(self.mc)

    def pruefen(self, rc, aus, wo):
        self.assertIn(rc, (0, 1), f"{wo}: {aus}")
        for n in self.PROFILDATEIEN:
            daten = self.bytes(n)
            self.assertTrue(daten == self.alt[n] or ohne_zeit(daten) == self.neu[n], f"{wo}: {n}")
            for endung in (".vor-vilm-tronk", ".vilm-tronk.bak"):
                sicherung = os.path.join(self.mc, n + endung)
                if os.path.exists(sicherung):
                    self.assertEqual(datei_bytes(sicherung), self.alt[n], f"{wo}: {sicherung}")
        jar = os.path.join(self.mc, "vilm-tronk", "mods", AUTOMODPACK)
        if os.path.exists(jar):
            self.assertEqual(datei_bytes(jar), self.angebot.automodpack, wo)
        server = os.path.join(self.mc, "vilm-tronk", "servers.dat")
        if os.path.exists(server):
            self.assertEqual(datei_bytes(server), self.server, wo)
        # The game folder's text files too are there whole or not at all.
        for name, inhalt in (("options.txt", b"version:3955\nlang:de_de\n"),
                             ("LIES MICH.txt", lies_mich())):
            pfad = os.path.join(self.mc, "vilm-tronk", name)
            if os.path.exists(pfad):
                self.assertEqual(datei_bytes(pfad), inhalt, f"{wo}: {name}")
        reste = [d for w, _, ds in os.walk(self.mc) for d in ds if d.endswith(".vilm-tronk.tmp")]
        self.assertEqual(reste, [], wo)
        self.temp_leer()
        if rc == 1:
            return re.search(r"technisch: (.*)\n", aus).group(1)
        return None

    def test_platte_voll_bei_jedem_schreiben(self):
        self.vorbereiten()
        stellen = []
        for seiten in range(0, 200):
            self.bauen()
            frei = os.statvfs(self.platte)
            with open(os.path.join(self.platte, "fuell"), "wb") as f:
                f.write(b"f" * (frei.f_bavail * frei.f_frsize - seiten * 4096))
            rc, aus, _ = self.probe("--probe", self.mc)
            technik = self.pruefen(rc, aus, f"{seiten} Seiten frei")
            os.remove(os.path.join(self.platte, "fuell"))
            shutil.rmtree(self.mc)
            if technik is None:
                break
            if "No space left on device" in technik:
                stelle = re.sub(r"\.[A-Za-z0-9]{6}\.vilm-tronk\.tmp", ".*.vilm-tronk.tmp",
                                technik.replace(self.mc, "<P>"))
                if stelle not in stellen:
                    stellen.append(stelle)
        else:
            self.fail("the run never got through")
        # Every file the run writes was hit once: the game folder's files, both backups and
        # the profile file itself, for both profile files.
        for erwartet in ("mods/", "servers.", "options.", "LIES MICH.",
                         "launcher_profiles.json.vor-vilm-tronk",
                         "launcher_profiles.json.vilm-tronk.bak", "<P>/launcher_profiles.*",
                         "launcher_profiles_microsoft_store.json.vor-vilm-tronk",
                         "launcher_profiles_microsoft_store.json.vilm-tronk.bak",
                         "<P>/launcher_profiles_microsoft_store.*"):
            self.assertTrue(any(erwartet in s for s in stellen), f"{erwartet} not in {stellen}")
        print(f"\nENOSPC an {len(stellen)} Stellen: " + "; ".join(stellen), file=sys.stderr)

    def test_dateigroesse_begrenzt_bei_jedem_schreiben(self):
        def begrenzt(grenze):
            def vorher():
                import resource
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (grenze, grenze))
            return vorher
        # The limit holds for each file alone, so only a write larger than all before it can be
        # the first to fail: a small AutoModpack lets the later, larger files be hit too.
        self.angebot_setzen(automodpack=b"PK\x03\x04 klein")
        self.vorbereiten()
        stellen = set()
        for groesse in self.groessen:
            grenze = max(groesse - 1, 0)
            self.bauen()
            r = subprocess.run([TESTBAU, "--probe", self.mc], capture_output=True, timeout=120,
                               env=self.angebot.umgebung(self.tmp, self.home),
                               preexec_fn=begrenzt(grenze), restore_signals=False)
            technik = self.pruefen(r.returncode, r.stdout.decode(), f"Grenze {grenze}")
            if technik is not None:
                stellen.add(re.sub(r"\.[A-Za-z0-9]{6}\.", ".*.", technik.replace(self.mc, "<P>")
                                   .replace(self.tmp, "<TMP>")))
            shutil.rmtree(self.mc)
        self.assertGreaterEqual(len(stellen), 3, stellen)
        print(f"\nRLIMIT_FSIZE an {len(stellen)} Stellen: " + "; ".join(sorted(stellen)),
              file=sys.stderr)


class VollBeimEntpacken(Fall):
    """The runtime does not fit on the disk: the child reads that nothing could be saved, with the
    file that did not fit, not a NeoForge failure; the run's folder goes."""
    # Zeros: a small download that unpacks to 3 MiB.
    ZUSATZ = bytes(3 * 1024 * 1024)
    TEXT = ("Der Computer hat das Speichern verweigert. Ist die Festplatte voll? Ein Erwachsener "
            "kann unter „Was genau ist passiert?“ nachsehen.")

    def lauf(self, **kw):
        ordner_bauen(self.mc)
        self.angebot_setzen(zusatz=self.ZUSATZ)
        r = subprocess.run([TESTBAU, "--probe", self.mc, "--mit-neoforge"], capture_output=True,
                           env=self.angebot.umgebung(self.tmp, self.home), timeout=120, **kw)
        return r.returncode, r.stdout.decode(), r.stderr.decode()

    def pruefen(self, rc, aus, meldung):
        self.assertEqual(rc, 1, aus)
        m = re.search(r"\nABBRUCH: (.*)\n  (.*)\n  technisch: (.*)\n$", aus)
        self.assertIsNotNone(m, aus[-600:])
        self.assertEqual(m.group(1, 2), ("Konnte nichts speichern", self.TEXT), aus[-600:])
        self.assertRegex(m.group(3), "^" + re.escape(self.tmp) + r"/vilm-tronk-[A-Za-z0-9]{6}/jre/"
                         + re.escape("jdk-21.0.5+11-jre/lib/modules: " + meldung) + "$")
        self.assertNotIn("neoforge", [z.split()[0].strip("[") for z in aus.splitlines()
                                      if z.startswith("[")])
        self.assertNotIn(INSTALLER_PFAD, e2e.SERVER.anfragen)
        self.temp_leer()

    def test_dateigroessengrenze(self):
        # Runs everywhere: a file size limit of 1 MiB, the signal ignored as a shell may leave it.
        def grenze():
            _, hart = resource.getrlimit(resource.RLIMIT_FSIZE)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1024 * 1024, hart))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        rc, aus, _ = self.lauf(preexec_fn=grenze)
        self.pruefen(rc, aus, "File too large")

    def test_kleines_tmpfs(self):
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", self.tmp],
                           capture_output=True)
        if r.returncode != 0:
            self.skipTest("mounting a tmpfs is not permitted here: " + r.stderr.decode())
        self.addCleanup(subprocess.run, ["umount", "-l", self.tmp])
        rc, aus, _ = self.lauf()
        self.pruefen(rc, aus, "No space left on device")


class Systemaufrufe(Fall):
    """What one run asks of the kernel: each temp file is synced before its rename, the folder
    after it; the temp file is created new (O_EXCL), private where an old file is replaced."""
    AUFRUF = re.compile(r"^(\d+) +(?:<\.\.\. )?(\w+)(?: resumed>|\()(.*)$")

    def test_sync_vor_und_nach_jedem_umbenennen(self):
        if shutil.which("strace") is None:
            self.fail("strace is missing (skripte/pakete.sh installs it)")
        if subprocess.run(["strace", "-o", os.devnull, "true"], capture_output=True).returncode:
            self.skipTest("tracing is not permitted here")
        ordner_bauen(self.mc)
        protokoll = os.path.join(self.ordner, "strace.txt")
        r = subprocess.run(["strace", "-f", "-qq", "-y", "-o", protokoll, "-e",
                            "trace=openat,fsync,fdatasync,rename,renameat,renameat2",
                            TESTBAU, "--probe", self.mc],
                           env=self.angebot.umgebung(self.tmp, self.home), capture_output=True,
                           timeout=300)
        self.assertEqual(r.returncode, 0, r.stdout.decode() + r.stderr.decode())
        ereignisse = []  # (call, text of the arguments) in the order the calls began
        with open(protokoll, encoding="utf-8", errors="replace") as f:
            for z in f:
                m = self.AUFRUF.match(z.rstrip("\n"))
                if m and "resumed>" not in z:
                    ereignisse.append((m.group(2), m.group(3)))

        def pfad_von(arg):
            m = re.search(r"<([^>]*)>", arg)
            return m.group(1) if m else None

        umbenannt = {}
        for i, (aufruf, args) in enumerate(ereignisse):
            if not aufruf.startswith("rename"):
                continue
            namen = re.findall(r'"([^"]*)"', args)
            alt, neu = namen[0], namen[-1]
            if not neu.startswith(self.mc):
                continue
            rel = os.path.relpath(neu, self.mc)
            self.assertRegex(os.path.basename(alt), r"\.[A-Za-z0-9]{6}\.vilm-tronk\.tmp$", rel)
            self.assertEqual(os.path.dirname(alt), os.path.dirname(neu), rel)
            # Created new, never truncated; private when it replaces a file.
            offen = [a for c, a in ereignisse[:i] if c == "openat" and f'"{alt}"' in a]
            self.assertEqual(len(offen), 1, rel)
            self.assertIn("O_EXCL", offen[0], rel)
            self.assertNotIn("O_TRUNC", offen[0], rel)
            # The temp file's own descriptor synced before the rename ...
            davor = [pfad_von(a) for c, a in ereignisse[:i] if c in ("fsync", "fdatasync")]
            self.assertIn(os.path.realpath(alt), davor,
                          f"{rel}: temp file not synced before the rename")
            # ... and its folder after it, before anything else is renamed.
            danach = []
            for c, a in ereignisse[i + 1:]:
                if c.startswith("rename"):
                    break
                if c in ("fsync", "fdatasync"):
                    danach.append(pfad_von(a))
            self.assertIn(os.path.realpath(os.path.dirname(neu)), danach,
                          f"{rel}: folder not synced after the rename")
            umbenannt[rel] = "0600" in offen[0]
        self.assertEqual(umbenannt, {
            "launcher_profiles.json.vor-vilm-tronk": True,
            "launcher_profiles.json.vilm-tronk.bak": True,
            "launcher_profiles.json": True,
            "launcher_profiles_microsoft_store.json.vor-vilm-tronk": True,
            "launcher_profiles_microsoft_store.json.vilm-tronk.bak": True,
            "launcher_profiles_microsoft_store.json": True,
            # New files: created the way any new file is.
            "vilm-tronk/servers.dat": False,
            "vilm-tronk/options.txt": False,
            "vilm-tronk/LIES MICH.txt": False,
            f"vilm-tronk/mods/{AUTOMODPACK}": True,
        })


if __name__ == "__main__":
    unittest.main()
