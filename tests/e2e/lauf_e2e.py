#!/usr/bin/env python3
"""End to end: vilm-tronk-testbau --probe (and the library driver) against Minecraft folders built
here, with the loopback HTTPS server, the stand-in runtime and the test CA of e2e_umgebung.py.

Needs VILM_E2E_TESTBAU, VILM_E2E_JAVA, VILM_E2E_BIBLIOTHEK, VILM_E2E_QUELLE, VILM_E2E_ARBEIT.
Every file it makes lives below one temporary folder inside VILM_E2E_ARBEIT, removed at the end.
"""
import errno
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
from e2e_umgebung import (TESTBAU, PIN_ALGORITHMUS, SERVER_ADRESSE, HEIM_ADRESSE, NEOFORGE,
                          INSTALLER_PFAD, AUTOMODPACK_PFAD, AUTOMODPACK, ADOPTIUM_PFAD, JRE_NAME,
                          TEXT_NEOFORGE_FEHLER, datei_bytes, sha, nbt_server, servers_dat,
                          unsere_server, PROFILE_JSON, STORE_JSON, ordner_bauen, neoforge_vorlegen,
                          baum, maskieren, echter_ordner, kopf, zeile, JAVA_ZEILEN, NEOFORGE_ANFANG,
                          INSTALLER_ZEILEN, NEOFORGE_FERTIG, AUTOMODPACK_GELADEN, PROFIL_FERTIG,
                          AUSGELASSEN, SCHON_DA, bericht, UNSERE_ZEILEN, lies_mich, Fall)


class Probelauf(Fall):
    def test_frischer_ordner_ohne_neoforge(self):
        ordner_bauen(self.mc)
        rc, aus, err = self.probe("--probe", self.mc)
        self.assertEqual((rc, err), (0, ""))
        erwartet_server = servers_dat(unsere_server())
        self.assertEqual(maskieren(aus, self.mc),
                         kopf("<P>") + AUSGELASSEN + AUTOMODPACK_GELADEN + PROFIL_FERTIG
                         + bericht(UNSERE_ZEILEN, len(erwartet_server)))
        # Only AutoModpack was fetched: no Java, no NeoForge in a dry run.
        self.assertEqual(e2e.SERVER.anfragen, [AUTOMODPACK_PFAD])
        self.assertFalse(os.path.exists(os.path.join(self.mc, "versions")))

        spiel = os.path.join(self.mc, "vilm-tronk")
        self.assertEqual(sorted(os.listdir(spiel)),
                         ["LIES MICH.txt", "mods", "options.txt", "servers.dat"])
        self.assertEqual(os.listdir(os.path.join(spiel, "mods")), [AUTOMODPACK])
        self.assertEqual(self.bytes("vilm-tronk", "mods", AUTOMODPACK), self.angebot.automodpack)
        self.assertEqual(self.bytes("vilm-tronk", "servers.dat"), erwartet_server)
        self.assertEqual(self.bytes("vilm-tronk", "options.txt"), b"version:3955\nlang:de_de\n")
        self.assertEqual(self.bytes("vilm-tronk", "LIES MICH.txt"), lies_mich())

        # Both profile files: every foreign member as it was, our profile appended.
        vorher = json.loads(PROFILE_JSON)
        nachher = self.json_datei("launcher_profiles.json")
        unser = nachher["profiles"].pop("vilm-tronk")
        self.assertEqual(nachher, vorher)
        self.assertEqual(list(unser), ["created", "icon", "lastUsed", "lastVersionId", "name",
                                       "type", "gameDir", "javaArgs"])
        self.assertEqual(unser["gameDir"], os.path.join(self.mc, "vilm-tronk"))
        store = self.json_datei("launcher_profiles_microsoft_store.json")
        self.assertEqual(list(store), ["settings", "version", "profiles"])
        # One time stamp for the whole run, in both files.
        self.assertEqual(store["profiles"]["vilm-tronk"]["lastUsed"], unser["lastUsed"])
        self.assertEqual(unser["created"], unser["lastUsed"])
        # Backups: the first keeps the file as it was.
        self.assertEqual(self.bytes("launcher_profiles.json.vor-vilm-tronk"), PROFILE_JSON.encode())
        self.assertEqual(self.bytes("launcher_profiles_microsoft_store.json.vilm-tronk.bak"),
                         STORE_JSON.encode())
        self.temp_leer()
        self.keine_tmp_dateien()

    def test_zweiter_lauf_laedt_nichts_und_behaelt_created(self):
        ordner_bauen(self.mc)
        self.assertEqual(self.probe("--probe", self.mc)[0], 0)
        erst = self.json_datei("launcher_profiles.json")["profiles"]["vilm-tronk"]
        e2e.SERVER.anfragen = []
        rc, aus, err = self.probe("--probe", self.mc)
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(maskieren(aus, self.mc),
                         kopf("<P>") + AUSGELASSEN
                         + zeile("automodpack", "laeuft", "Prüfe AutoModpack …")
                         + zeile("automodpack", "fertig", "AutoModpack ist schon da und aktuell.")
                         + PROFIL_FERTIG + bericht(UNSERE_ZEILEN, len(servers_dat(unsere_server()))))
        self.assertEqual(e2e.SERVER.anfragen, [])
        zweit = self.json_datei("launcher_profiles.json")["profiles"]["vilm-tronk"]
        self.assertEqual(zweit["created"], erst["created"])
        # The first backup stays the original; the latest follows the last change.
        self.assertEqual(self.bytes("launcher_profiles.json.vor-vilm-tronk"), PROFILE_JSON.encode())
        self.assertIn(b'"vilm-tronk"', self.bytes("launcher_profiles.json.vilm-tronk.bak"))
        self.temp_leer()

    def test_nur_die_store_datei(self):
        ordner_bauen(self.mc, profile=False)
        rc, aus, err = self.probe("--probe", self.mc)
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(maskieren(aus, self.mc),
                         kopf("<P>") + AUSGELASSEN + AUTOMODPACK_GELADEN + PROFIL_FERTIG
                         + bericht(UNSERE_ZEILEN, len(servers_dat(unsere_server())), profile=False))
        self.assertFalse(os.path.exists(os.path.join(self.mc, "launcher_profiles.json")))

    def test_neoforge_schon_da(self):
        ordner_bauen(self.mc)
        neoforge_vorlegen(self.mc)
        rc, aus, _ = self.probe("--probe", self.mc)
        self.assertEqual(rc, 0)
        self.assertTrue(maskieren(aus, self.mc).startswith(
            kopf("<P>") + SCHON_DA + AUTOMODPACK_GELADEN + PROFIL_FERTIG))


class MitNeoforge(Fall):
    def test_frischer_ordner(self):
        ordner_bauen(self.mc)
        rc, aus, err = self.probe("--probe", self.mc, "--mit-neoforge")
        self.assertEqual((rc, err), (0, ""))
        self.assertEqual(maskieren(aus, self.mc),
                         kopf("<P>") + JAVA_ZEILEN + NEOFORGE_ANFANG + NEOFORGE_FERTIG
                         + AUTOMODPACK_GELADEN + PROFIL_FERTIG
                         + bericht(UNSERE_ZEILEN, len(servers_dat(unsere_server()))))
        self.assertEqual(e2e.SERVER.anfragen, [ADOPTIUM_PFAD, "/jre/" + JRE_NAME,
                                           INSTALLER_PFAD + ".sha256", INSTALLER_PFAD,
                                           AUTOMODPACK_PFAD])
        self.assertTrue(os.path.isfile(os.path.join(
            self.mc, "versions", f"neoforge-{NEOFORGE}", f"neoforge-{NEOFORGE}.json")))

        # How the installer was started: its arguments, the run's temp folder as working
        # folder, nothing on standard input.
        aufruf = self.json_datei("installer-aufruf.json")
        temp = aufruf["arbeitsordner"]
        self.assertRegex(temp, "^" + re.escape(self.tmp) + "/vilm-tronk-[A-Za-z0-9]{6}$")
        self.assertEqual(aufruf["argumente"], [
            "-jar", f"{temp}/neoforge-{NEOFORGE}-installer.jar", "--install-client", self.mc])
        self.assertTrue(aufruf["installer_da"])
        self.assertTrue(aufruf["eingabe_leer"])

        # The latest backups hold the files as the NeoForge step left them: the installer's own
        # profile gone, "profiles" exactly as before (absent where it was absent), the
        # installer's other member kept.
        bak = self.json_datei("launcher_profiles.json.vilm-tronk.bak")
        self.assertEqual(bak["profiles"], json.loads(PROFILE_JSON)["profiles"])
        self.assertEqual(bak["neoforgeInstaller"], NEOFORGE)
        store_bak = self.json_datei("launcher_profiles_microsoft_store.json.vilm-tronk.bak")
        self.assertEqual(list(store_bak), ["settings", "version", "neoforgeInstaller"])
        self.assertNotIn("neoforge", self.json_datei("launcher_profiles.json")["profiles"])
        self.assertEqual(self.bytes("launcher_profiles.json.vor-vilm-tronk"), PROFILE_JSON.encode())
        self.temp_leer()
        self.keine_tmp_dateien()

    def test_schon_da_laedt_kein_java(self):
        ordner_bauen(self.mc)
        neoforge_vorlegen(self.mc)
        rc, aus, _ = self.probe("--mit-neoforge", "--probe", self.mc)
        self.assertEqual(rc, 0)
        self.assertEqual(maskieren(aus, self.mc),
                         kopf("<P>") + SCHON_DA + AUTOMODPACK_GELADEN + PROFIL_FERTIG
                         + bericht(UNSERE_ZEILEN, len(servers_dat(unsere_server()))))
        self.assertEqual(e2e.SERVER.anfragen, [AUTOMODPACK_PFAD])

    def test_reparieren_ueber_die_bibliothek(self):
        ordner_bauen(self.mc)
        neoforge_vorlegen(self.mc)
        rc, aus, err = self.bibliothek("reparieren")
        self.assertEqual(rc, 0, err)
        zeilen = aus.splitlines()
        ergebnis = json.loads(zeilen[-1].removeprefix("ERGEBNIS "))
        speicher = ergebnis["speicher"]
        self.assertEqual(list(ergebnis), ["spielordner", "profil_dateien", "java_args", "speicher",
                                          "neoforge_neu", "nachladen_mb"])
        self.assertEqual(ergebnis["spielordner"], os.path.join(self.mc, "vilm-tronk"))
        self.assertEqual(ergebnis["profil_dateien"],
                         [os.path.join(self.mc, "launcher_profiles.json"),
                          os.path.join(self.mc, "launcher_profiles_microsoft_store.json")])
        self.assertEqual(ergebnis["java_args"], f"-Xmx{speicher['xmx_gb']}G -Xms1G -XX:+UseG1GC")
        self.assertEqual(list(speicher), ["gesamt_gb", "xmx_gb", "hinweis"])
        self.assertTrue(ergebnis["neoforge_neu"])
        self.assertEqual(ergebnis["nachladen_mb"], 150)

        records = [json.loads(z) for z in zeilen[:-1]]
        schritte = []
        for r in records:
            if not schritte or schritte[-1] != r["schritt"]:
                schritte.append(r["schritt"])
        self.assertEqual(schritte, ["java", "neoforge", "automodpack", "profil", "fertig"])
        # Installer progress: from 0.1 up, never down, below 0.95.
        start = next(i for i, r in enumerate(records)
                     if r["text"].startswith("Richte NeoForge ein"))
        anteile = [r["anteil"] for r in records[start:] if r["schritt"] == "neoforge"
                   and r["zustand"] == "laeuft"]
        self.assertEqual(anteile[0], 0.1)
        self.assertEqual(anteile, sorted(anteile))
        self.assertTrue(all(0.1 <= a < 0.95 for a in anteile), anteile)
        for r in records:
            if r["schritt"] == "neoforge" and r["text"] == "Lade NeoForge …" and r["anteil"]:
                self.assertLessEqual(r["anteil"], 0.1)
        self.temp_leer()

    def test_launcher_aenderung_waehrend_des_installers(self):
        # A launcher opened and closed while the installer runs renames a profile and adds one;
        # taking back the installer's profile keeps both.
        ordner_bauen(self.mc)
        self.angebot_setzen(verhalten="warten\n")
        p = subprocess.Popen([TESTBAU, "--probe", self.mc, "--mit-neoforge"],
                             env=self.angebot.umgebung(self.tmp, self.home),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            wartet = os.path.join(self.mc, "installer-wartet")
            for _ in range(2400):
                if os.path.exists(wartet) or p.poll() is not None:
                    break
                time.sleep(0.05)
            self.assertTrue(os.path.exists(wartet), "the installer never got to wait")
            for name in ("launcher_profiles.json", "launcher_profiles_microsoft_store.json"):
                doc = self.json_datei(name)
                self.assertIn("neoforge", doc["profiles"])
                if "a1b2c3" in doc["profiles"]:
                    doc["profiles"]["a1b2c3"]["name"] = "Umbenannt"
                doc["profiles"]["neu"] = {"name": "Neu", "type": "custom",
                                          "lastVersionId": "1.20.4"}
                with open(os.path.join(self.mc, name), "w", encoding="utf-8") as f:
                    json.dump(doc, f, indent=2)
            open(os.path.join(self.mc, "weiter"), "w").close()
            aus, err = p.communicate(timeout=120)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        self.assertEqual((p.returncode, err.decode()), (0, ""), aus.decode())

        # The backups of the profile step hold the files as the NeoForge step left them.
        for name, erwartet in (("launcher_profiles.json", ["a1b2c3", "latest-release", "neu"]),
                               ("launcher_profiles_microsoft_store.json", ["neu"])):
            bak = self.json_datei(name + ".vilm-tronk.bak")["profiles"]
            self.assertEqual(list(bak), erwartet, name)
            self.assertEqual(bak["neu"]["name"], "Neu")
            schluss = self.json_datei(name)["profiles"]
            self.assertEqual(list(schluss), erwartet + ["vilm-tronk"], name)
        self.assertEqual(self.json_datei("launcher_profiles.json")["profiles"]["a1b2c3"]["name"],
                         "Umbenannt")
        self.temp_leer()
        self.keine_tmp_dateien()

    def test_eigenes_neoforge_profil_kommt_unveraendert_zurueck(self):
        # A player who once ran the NeoForge installer by hand has its profile "neoforge" on our
        # version, with their own icon, Java arguments and game folder. The installer replaces
        # that entry with its own; afterwards it stands as before, byte for byte.
        os.makedirs(self.mc)
        eigenes = ('    "neoforge": {\n'
                   '      "created": "2024-06-01T09:00:00.000Z",\n'
                   '      "gameDir": "/home/kind/neoforge-welten",\n'
                   '      "icon": "data:image/png;base64,iVBORw0KGgo=",\n'
                   '      "javaArgs": "-Xmx6G -XX:+UseZGC",\n'
                   '      "lastUsed": "2024-06-02T09:00:00.000Z",\n'
                   '      "lastVersionId": "neoforge-21.1.226",\n'
                   '      "name": "Mein NeoForge",\n'
                   '      "type": "custom"\n'
                   '    }')
        text = PROFILE_JSON.replace('  "profiles": {\n', '  "profiles": {\n' + eigenes + ",\n", 1)
        with open(os.path.join(self.mc, "launcher_profiles.json"), "w", encoding="utf-8") as f:
            f.write(text)
        rc, aus, err = self.probe("--probe", self.mc, "--mit-neoforge")
        self.assertEqual((rc, err), (0, ""), aus)
        # The installer did replace it while it ran: the backup of the profile step was taken
        # after the restore, the first backup before the installer.
        self.assertEqual(self.bytes("launcher_profiles.json.vor-vilm-tronk"), text.encode())
        nachher = self.bytes("launcher_profiles.json").decode()
        self.assertIn(eigenes + ",\n", nachher)
        doc = self.json_datei("launcher_profiles.json")["profiles"]
        self.assertEqual(list(doc), ["neoforge", "a1b2c3", "latest-release", "vilm-tronk"])
        self.assertEqual(self.json_datei("launcher_profiles.json")["neoforgeInstaller"], NEOFORGE)
        self.temp_leer()

    def test_probelauf_ueber_die_bibliothek_laesst_java_aus(self):
        ordner_bauen(self.mc)
        rc, aus, _ = self.bibliothek("probelauf")
        self.assertEqual(rc, 0)
        self.assertFalse(json.loads(aus.splitlines()[-1].removeprefix("ERGEBNIS "))["neoforge_neu"])
        self.assertEqual(e2e.SERVER.anfragen, [AUTOMODPACK_PFAD])


def installer_ausgabe(zeilen=3, marker=True, stderr=()):
    text = ["JVM info: Vilm Test - 21.0.5 - 21.0.5+11-LTS", "Target Directory: <P>",
            "Extracting main jar...", "Considering minecraft client jar"]
    for i in range(zeilen):
        text += [f"Downloading library from https://maven.neoforged.net/releases/net/neoforged/lib{i}.jar",
                 "\tDownload completed: Checksum validated."]
    text += ["Task: DOWNLOAD_MOJMAPS", "Processor: net.neoforged.installertools:binarypatcher: "
             "Loading patch files", "  Extracting: /data/client.lzma",
             "  Splitting: client-1.21.1-srg.jar"]
    if marker:
        text.append("Successfully installed client into launcher.")
    text.append("You can delete this installer file now if you wish")
    text = text[-40:]
    if stderr:
        text += ["--- stderr ---", *list(stderr)[-15:]]
    return "\n".join(text)


class Installerfehler(Fall):
    FAELLE = [
        # (behaviour file, installer progress lines, technik)
        ("exit=1\n", True, installer_ausgabe()),
        ("kein_marker\n", False, installer_ausgabe(marker=False)),
        ("keine_versionsdatei\n", True, installer_ausgabe()),
        ("signal\n", True, installer_ausgabe()),
        ("exit=3\n" + "".join(f"stderr=Fehler {i}\n" for i in range(20)) + "stderr=   \n",
         True, installer_ausgabe(stderr=[*(f"Fehler {i}" for i in range(6, 20)), "   "])),
        ("zeilen=30\nexit=1\nstderr=\nstderr=  \n", True, installer_ausgabe(zeilen=30)),
        # Success said, but a library the version file lists is not there.
        ("bibliothek_fehlt\n", True, installer_ausgabe()),
    ]

    def test_jeder_fehler_des_installers(self):
        for verhalten, marker, technik in self.FAELLE:
            with self.subTest(verhalten=verhalten):
                shutil.rmtree(self.mc, ignore_errors=True)
                ordner_bauen(self.mc)
                self.angebot_setzen(verhalten=verhalten)
                rc, aus, err = self.probe("--probe", self.mc, "--mit-neoforge")
                self.assertEqual((rc, err), (1, ""))
                fortschritt = INSTALLER_ZEILEN + (
                    zeile("neoforge", "laeuft", "NeoForge ist eingerichtet.") if marker else "")
                self.assertEqual(maskieren(aus, self.mc),
                                 kopf("<P>") + JAVA_ZEILEN + NEOFORGE_ANFANG + fortschritt
                                 + self.abbruch("NeoForge ließ sich nicht einrichten",
                                                TEXT_NEOFORGE_FEHLER, technik))
                # Restored even though the installer failed.
                self.assertEqual(self.json_datei("launcher_profiles.json")["profiles"],
                                 json.loads(PROFILE_JSON)["profiles"])
                self.assertNotIn("profiles",
                                 self.json_datei("launcher_profiles_microsoft_store.json"))
                self.assertFalse(os.path.exists(os.path.join(self.mc, "vilm-tronk")))
                self.temp_leer()
                self.keine_tmp_dateien()

    def test_nach_abgebrochenem_installer_laeuft_er_wieder(self):
        # The installer writes its version file first; cut short after that (a dropped
        # connection, the program closed), the file alone must not count as NeoForge.
        ordner_bauen(self.mc)
        self.angebot_setzen(verhalten="abbruch_nach_versionsdatei\n")
        rc, aus, _ = self.probe("--probe", self.mc, "--mit-neoforge")
        self.assertEqual(rc, 1)
        technik = "\n".join(installer_ausgabe().split("\n")[:3]
                            + ["--- stderr ---", "java.net.SocketException: Connection reset"])
        self.assertEqual(maskieren(aus, self.mc),
                         kopf("<P>") + JAVA_ZEILEN + NEOFORGE_ANFANG
                         + zeile("neoforge", "laeuft", "Packe aus …")
                         + self.abbruch("NeoForge ließ sich nicht einrichten",
                                        TEXT_NEOFORGE_FEHLER, technik))
        self.assertTrue(os.path.isfile(os.path.join(
            self.mc, "versions", f"neoforge-{NEOFORGE}", f"neoforge-{NEOFORGE}.json")))

        # The next run runs the installer again and ends whole; the one after skips it.
        self.angebot_setzen()
        rc, aus, err = self.probe("--probe", self.mc, "--mit-neoforge")
        self.assertEqual((rc, err), (0, ""))
        self.assertTrue(maskieren(aus, self.mc).startswith(
            kopf("<P>") + JAVA_ZEILEN + NEOFORGE_ANFANG + NEOFORGE_FERTIG), aus)
        self.assertIn(INSTALLER_PFAD, e2e.SERVER.anfragen)
        self.angebot_setzen()
        rc, aus, _ = self.probe("--probe", self.mc, "--mit-neoforge")
        self.assertEqual(rc, 0)
        self.assertTrue(maskieren(aus, self.mc).startswith(kopf("<P>") + SCHON_DA), aus)
        self.assertEqual(e2e.SERVER.anfragen, [])  # AutoModpack is in place by now as well
        self.temp_leer()

    def test_ungueltiges_utf8_beendet_das_lesen(self):
        ordner_bauen(self.mc)
        self.angebot_setzen(verhalten="kaputtes_utf8\n")
        rc, aus, _ = self.probe("--probe", self.mc, "--mit-neoforge")
        # Reading stops at the broken line: the marker after it is never seen.
        self.assertEqual(rc, 1)
        technik = "\n".join(installer_ausgabe().split("\n")[:10])
        self.assertEqual(maskieren(aus, self.mc),
                         kopf("<P>") + JAVA_ZEILEN + NEOFORGE_ANFANG
                         + zeile("neoforge", "laeuft", "Packe aus …")
                         + zeile("neoforge", "laeuft", "Lade Bausteine von Minecraft und NeoForge …")
                         + self.abbruch("NeoForge ließ sich nicht einrichten",
                                        TEXT_NEOFORGE_FEHLER, technik))
        self.temp_leer()

    def test_java_startet_nicht(self):
        ordner_bauen(self.mc)
        self.angebot_setzen(java_modus=0o644)
        rc, aus, _ = self.probe("--probe", self.mc, "--mit-neoforge")
        self.assertEqual(rc, 1)
        self.assertEqual(maskieren(aus, self.mc),
                         kopf("<P>") + JAVA_ZEILEN + NEOFORGE_ANFANG
                         + self.abbruch("Java ließ sich nicht vorbereiten",
                                        "Java brauchen wir nur kurz zum Einrichten. Bitte nochmal "
                                        "versuchen.",
                                        "Java ließ sich nicht starten: Permission denied"))
        # Backups were made before the start; the files themselves are untouched.
        self.assertEqual(self.bytes("launcher_profiles.json"), PROFILE_JSON.encode())
        self.assertEqual(self.bytes("launcher_profiles.json.vilm-tronk.bak"), PROFILE_JSON.encode())
        self.temp_leer()


class Pruefsummendatei(Fall):
    def test_fremde_oder_unbrauchbare_pruefsumme(self):
        url = e2e.SERVER.basis + INSTALLER_PFAD
        sha1 = "a" * 40
        faelle = [
            ("b" * 64 + "  neoforge.jar\n", "Ein Download war beschädigt",
             "NeoForge kam nicht so an, wie er sein soll. Wir haben ihn deshalb nicht benutzt. "
             "Bitte nochmal versuchen – meistens klappt es beim zweiten Mal.",
             f"{url}.sha256 sagt {'b' * 64}, eingetragen ist {{pin}}"),
            (sha1.upper(), "Ein Download war beschädigt",
             "NeoForge kam nicht so an, wie er sein soll. Wir haben ihn deshalb nicht benutzt. "
             "Bitte nochmal versuchen – meistens klappt es beim zweiten Mal.",
             f"{url}.sha256 sagt {sha1}, eingetragen ist {{pin}}"),
            ("neoforge-21.1.226-installer.jar\n", "NeoForge ließ sich nicht einrichten",
             TEXT_NEOFORGE_FEHLER,
             'unbrauchbare Prüfsummendatei: "neoforge-21.1.226-installer.jar\\n"'),
            ("", "NeoForge ließ sich nicht einrichten", TEXT_NEOFORGE_FEHLER,
             'unbrauchbare Prüfsummendatei: ""'),
            # Long answers are quoted with their first 200 bytes at most, cut between characters.
            ("x" * 5000 + "\n", "NeoForge ließ sich nicht einrichten", TEXT_NEOFORGE_FEHLER,
             'unbrauchbare Prüfsummendatei: "' + "x" * 200 + '" …'),
            ("x" + "ä" * 150, "NeoForge ließ sich nicht einrichten", TEXT_NEOFORGE_FEHLER,
             'unbrauchbare Prüfsummendatei: "x' + "ä" * 99 + '" …'),
            ("c" * 3000, "Ein Download war beschädigt",
             "NeoForge kam nicht so an, wie er sein soll. Wir haben ihn deshalb nicht benutzt. "
             "Bitte nochmal versuchen – meistens klappt es beim zweiten Mal.",
             f"{url}.sha256 sagt {'c' * 200} …, eingetragen ist {{pin}}"),
            # More than 1 MiB is not read to the end.
            ("x" * (1024 * 1024 + 1), "Keine Verbindung zum Internet",
             "NeoForge ließ sich nicht herunterladen. Ist der Computer online? Dann bitte in ein "
             "paar Minuten nochmal versuchen.",
             f"{url}.sha256: Antwort größer als 1 MiB"),
        ]
        for text, titel, satz, technik in faelle:
            with self.subTest(text=text[:80]):
                shutil.rmtree(self.mc, ignore_errors=True)
                ordner_bauen(self.mc)
                self.angebot_setzen(pruefsumme_text=text)
                vorher = baum(self.mc)
                rc, aus, _ = self.probe("--probe", self.mc, "--mit-neoforge")
                self.assertEqual(rc, 1)
                self.assertEqual(maskieren(aus, self.mc),
                                 kopf("<P>") + JAVA_ZEILEN
                                 + zeile("neoforge", "laeuft", f"Lade NeoForge {NEOFORGE} …")
                                 + self.abbruch(titel, satz,
                                                technik.replace("{pin}", self.angebot.installer_sha)))
                # Nothing downloaded and nothing written.
                self.assertNotIn(INSTALLER_PFAD, e2e.SERVER.anfragen)
                self.assertEqual(baum(self.mc), vorher)
                self.temp_leer()

    def test_installer_groesser_als_sein_pin(self):
        # The installer one byte longer than its pinned size is not taken: nothing written.
        ordner_bauen(self.mc)
        self.angebot_setzen()
        pin = self.angebot.groesse(INSTALLER_PFAD) - 1
        vorher = baum(self.mc)
        rc, aus, _ = self.probe("--probe", self.mc, "--mit-neoforge",
                                env={"VILM_TEST_INSTALLER_GROESSE": str(pin)})
        self.assertEqual(rc, 1)
        self.assertEqual(maskieren(aus, self.mc),
                         kopf("<P>") + JAVA_ZEILEN
                         + zeile("neoforge", "laeuft", f"Lade NeoForge {NEOFORGE} …")
                         + self.abbruch("Keine Verbindung zum Internet",
                                        "NeoForge ließ sich nicht herunterladen. Ist der Computer "
                                        "online? Dann bitte in ein paar Minuten nochmal versuchen.",
                                        f"{e2e.SERVER.basis}{INSTALLER_PFAD}: Server kündigt "
                                        f"{pin + 1} Bytes an, erwartet sind höchstens {pin}"))
        self.assertEqual(baum(self.mc), vorher)
        self.temp_leer()

    def test_grossbuchstaben_und_nur_die_pruefsumme(self):
        ordner_bauen(self.mc)
        self.angebot_setzen()
        self.angebot_setzen(pruefsumme_text=" \u2003" + self.angebot.installer_sha.upper())
        rc, _, _ = self.probe("--probe", self.mc, "--mit-neoforge")
        self.assertEqual(rc, 0)


class Vorhandenes(Fall):
    def test_kaputte_profildatei_stoppt_vor_jedem_schreiben(self):
        ordner_bauen(self.mc)
        with open(os.path.join(self.mc, "launcher_profiles_microsoft_store.json"), "w") as f:
            f.write('{"profiles": [1, 2]}')
        vorher = baum(self.mc)
        rc, aus, err = self.probe("--probe", self.mc, "--mit-neoforge")
        self.assertEqual((rc, err), (1, ""))
        self.assertEqual(maskieren(aus, self.mc), kopf("<P>") + self.abbruch(
            "Die Profil-Datei des Launchers ist durcheinander",
            "Wir haben sie nicht angefasst. Starte den Minecraft Launcher einmal und schließe ihn "
            "wieder – er repariert die Datei dabei. Dann nochmal versuchen.",
            "<P>/launcher_profiles_microsoft_store.json: „profiles“ ist kein Objekt"))
        self.assertEqual(baum(self.mc), vorher)
        self.assertEqual(e2e.SERVER.anfragen, [])
        self.temp_leer()

    def test_profildatei_als_verweis_bleibt_ein_verweis(self):
        # A player who keeps the launcher's file elsewhere and links it in.
        ordner_bauen(self.mc)
        woanders = os.path.join(self.ordner, "woanders")
        os.makedirs(woanders)
        echt = os.path.join(woanders, "profile.json")
        os.rename(os.path.join(self.mc, "launcher_profiles.json"), echt)
        os.symlink("../woanders/profile.json", os.path.join(self.mc, "launcher_profiles.json"))
        for runde in range(2):
            rc, aus, err = self.probe("--probe", self.mc)
            self.assertEqual((rc, err), (0, ""), aus)
            verweis = os.path.join(self.mc, "launcher_profiles.json")
            self.assertTrue(os.path.islink(verweis), runde)
            self.assertEqual(os.readlink(verweis), "../woanders/profile.json")
            with open(echt, encoding="utf-8") as f:
                self.assertIn("vilm-tronk", json.load(f)["profiles"])
            self.assertEqual(os.listdir(woanders), ["profile.json"])
            # The backups are copies of the content, not of the link.
            erste = os.path.join(self.mc, "launcher_profiles.json.vor-vilm-tronk")
            self.assertFalse(os.path.islink(erste))
            self.assertEqual(datei_bytes(erste), PROFILE_JSON.encode())
        self.keine_tmp_dateien()

    def test_automodpack_als_verweis_oder_rohr_wird_ersetzt(self):
        # In the game folder nothing is followed: a link (to the right jar, or to a device that
        # never ends) or a pipe under the jar's name is no jar there, and the download replaces it.
        woanders = os.path.join(self.ordner, "richtig.jar")
        with open(woanders, "wb") as f:
            f.write(self.angebot.automodpack)
        for art in ("verweis-richtig", "verweis-dev-zero", "rohr"):
            with self.subTest(art):
                shutil.rmtree(self.mc, ignore_errors=True)
                ordner_bauen(self.mc)
                mods = os.path.join(self.mc, "vilm-tronk", "mods")
                os.makedirs(mods)
                jar = os.path.join(mods, AUTOMODPACK)
                if art == "rohr":
                    os.mkfifo(jar)
                else:
                    os.symlink(woanders if art == "verweis-richtig" else "/dev/zero", jar)
                e2e.SERVER.anfragen = []
                rc, aus, err = self.probe("--probe", self.mc, timeout=60)
                self.assertEqual((rc, err), (0, ""), aus)
                self.assertIn(AUTOMODPACK_PFAD, e2e.SERVER.anfragen)
                self.assertFalse(os.path.islink(jar))
                self.assertEqual(datei_bytes(jar), self.angebot.automodpack)
                self.assertEqual(datei_bytes(woanders), self.angebot.automodpack)

    def test_ungueltiges_json_nennt_datei_und_meldung(self):
        ordner_bauen(self.mc)
        with open(os.path.join(self.mc, "launcher_profiles.json"), "w") as f:
            f.write('{"profiles": {')
        vorher = baum(self.mc)
        rc, aus, _ = self.probe("--probe", self.mc)
        self.assertEqual(rc, 1)
        self.assertRegex(maskieren(aus, self.mc),
                         r"technisch: <P>/launcher_profiles.json: kein gültiges JSON: .+\n$")
        self.assertEqual(baum(self.mc), vorher)

    def test_kein_ordner_und_keine_profildatei(self):
        # A real folder elsewhere, so that the missing one is not taken for it.
        os.makedirs(echter_ordner(self.home))
        rc, aus, fehler = self.probe("--probe", self.mc)
        self.assertEqual(rc, 2)
        self.assertEqual(aus, "")
        self.assertEqual(maskieren(fehler, self.mc), "Den Ordner gibt es nicht: <P>\n")
        text = ("Bitte einmal den Minecraft Launcher starten und dich anmelden. Danach den Launcher "
                "schließen und hier auf „Nochmal versuchen“ klicken.")
        ordner_bauen(self.mc, profile=False, store=False)
        os.makedirs(os.path.join(self.mc, "launcher_profiles.json"))
        rc, aus, _ = self.probe("--probe", self.mc)
        self.assertEqual(rc, 1)
        self.assertEqual(maskieren(aus, self.mc), kopf("<P>") + self.abbruch(
            "Minecraft-Launcher nicht gefunden", text,
            "weder launcher_profiles.json noch launcher_profiles_microsoft_store.json in <P>"))
        self.temp_leer()

    def test_unlesbare_servers_dat_wird_beiseitegelegt(self):
        ordner_bauen(self.mc)
        os.makedirs(os.path.join(self.mc, "vilm-tronk"))
        kaputt = b"\x0a\x00\x00\x09\x00\x07servers\x0a\x00\x00\x00\x05"  # breaks off
        with open(os.path.join(self.mc, "vilm-tronk", "servers.dat"), "wb") as f:
            f.write(kaputt)
        rc, aus, _ = self.probe("--probe", self.mc)
        self.assertEqual(rc, 0)
        self.assertEqual(self.bytes("vilm-tronk", "servers.dat.unlesbar"), kaputt)
        neu = servers_dat(unsere_server())
        self.assertEqual(self.bytes("vilm-tronk", "servers.dat"), neu)
        self.assertTrue(maskieren(aus, self.mc).endswith(
            f"\nservers.dat ({len(neu)} Bytes), zurückgelesen:\n"
            + "".join(f"  - {n:<24} {i}\n" for n, i in UNSERE_ZEILEN)))
        # The next unreadable list gets a name of its own; the first one set aside stays.
        with open(os.path.join(self.mc, "vilm-tronk", "servers.dat"), "wb") as f:
            f.write(b"auch kaputt")
        self.assertEqual(self.probe("--probe", self.mc)[0], 0)
        self.assertEqual(self.bytes("vilm-tronk", "servers.dat.unlesbar"), kaputt)
        self.assertEqual(self.bytes("vilm-tronk", "servers.dat.unlesbar-2"), b"auch kaputt")
        self.assertEqual(self.bytes("vilm-tronk", "servers.dat"), neu)

    def test_vorhandene_server_bleiben_hinten(self):
        ordner_bauen(self.mc)
        os.makedirs(os.path.join(self.mc, "vilm-tronk"))
        eigene = [nbt_server("Mein Server", "mc.example.org"),
                  nbt_server("Vilm alt", " " + HEIM_ADRESSE.upper() + " "),
                  nbt_server("Ohne IP", "")]
        with open(os.path.join(self.mc, "vilm-tronk", "servers.dat"), "wb") as f:
            f.write(servers_dat(eigene, "wurzel", [(1, "extra", b"\x07")]))
        rc, aus, _ = self.probe("--probe", self.mc)
        self.assertEqual(rc, 0)
        # The home entry counts as present (case and blanks ignored); only the public one is new.
        neu = servers_dat(unsere_server()[:1] + eigene, "wurzel", [(1, "extra", b"\x07")])
        self.assertEqual(self.bytes("vilm-tronk", "servers.dat"), neu)
        self.assertTrue(maskieren(aus, self.mc).endswith(
            f"\nservers.dat ({len(neu)} Bytes), zurückgelesen:\n"
            f"  - {'Vilm-Tronk':<24} {SERVER_ADRESSE}\n"
            f"  - {'Mein Server':<24} mc.example.org\n"
            f"  - {'Vilm alt':<24}  {HEIM_ADRESSE.upper()} \n"
            f"  - {'Ohne IP':<24} \n"))

    def test_falsches_automodpack_wird_ersetzt(self):
        ordner_bauen(self.mc)
        mods = os.path.join(self.mc, "vilm-tronk", "mods")
        os.makedirs(mods)
        for name, inhalt in [(AUTOMODPACK, b"alt und falsch"), ("AutoModpack-old.JAR", b"alt"),
                             ("automodpack-notes.txt", b"bleibt"), ("automodpac.jar", b"bleibt")]:
            with open(os.path.join(mods, name), "wb") as f:
                f.write(inhalt)
        rc, aus, _ = self.probe("--probe", self.mc)
        self.assertEqual(rc, 0)
        self.assertIn(AUTOMODPACK_GELADEN, maskieren(aus, self.mc))
        self.assertEqual(sorted(os.listdir(mods)),
                         sorted([AUTOMODPACK, "automodpack-notes.txt", "automodpac.jar"]))
        self.assertEqual(self.bytes("vilm-tronk", "mods", AUTOMODPACK), self.angebot.automodpack)

    def test_beschaedigtes_automodpack_bricht_ab(self):
        ordner_bauen(self.mc)
        self.angebot_setzen()
        pin = self.angebot.automodpack_digest
        with open(os.path.join(e2e.SERVER.inhalt, AUTOMODPACK_PFAD.lstrip("/")), "wb") as f:
            f.write(b"manipuliert")
        rc, aus, _ = self.probe("--probe", self.mc)
        self.assertEqual(rc, 1)
        self.assertEqual(maskieren(aus, self.mc),
                         kopf("<P>") + AUSGELASSEN
                         + zeile("automodpack", "laeuft", "Prüfe AutoModpack …")
                         + zeile("automodpack", "laeuft", "Lade AutoModpack …")
                         + self.abbruch("Ein Download war beschädigt",
                                        "AutoModpack kam nicht so an, wie er sein soll. Wir haben "
                                        "ihn deshalb nicht benutzt. Bitte nochmal versuchen – "
                                        "meistens klappt es beim zweiten Mal.",
                                        f"Prüfsumme falsch: erwartet {pin}, bekommen "
                                        f"{sha(b'manipuliert', PIN_ALGORITHMUS)}"))
        self.assertEqual(os.listdir(os.path.join(self.mc, "vilm-tronk", "mods")), [])
        self.temp_leer()

    def test_automodpack_groesser_als_sein_pin(self):
        # 400 MiB served in place of the jar never reach the disk: the announced length alone
        # ends the download.
        ordner_bauen(self.mc)
        self.angebot_setzen()
        pin = self.angebot.groesse(AUTOMODPACK_PFAD)
        with open(os.path.join(e2e.SERVER.inhalt, AUTOMODPACK_PFAD.lstrip("/")), "wb") as f:
            f.truncate(400 << 20)
        rc, aus, _ = self.probe("--probe", self.mc,
                                env={"VILM_TEST_AUTOMODPACK_GROESSE": str(pin)})
        self.assertEqual(rc, 1)
        self.assertEqual(maskieren(aus, self.mc),
                         kopf("<P>") + AUSGELASSEN
                         + zeile("automodpack", "laeuft", "Prüfe AutoModpack …")
                         + self.abbruch("Keine Verbindung zum Internet",
                                        "AutoModpack ließ sich nicht herunterladen. Ist der "
                                        "Computer online? Dann bitte in ein paar Minuten nochmal "
                                        "versuchen.",
                                        f"{e2e.SERVER.basis}{AUTOMODPACK_PFAD}: Server kündigt "
                                        f"{400 << 20} Bytes an, erwartet sind höchstens {pin}"))
        self.assertEqual(os.listdir(os.path.join(self.mc, "vilm-tronk", "mods")), [])
        self.temp_leer()

    def test_temp_ordner_nicht_anlegbar(self):
        ordner_bauen(self.mc)
        datei = os.path.join(self.ordner, "keinordner")
        with open(datei, "w") as f:
            f.write("x")
        rc, aus, _ = self.probe("--probe", self.mc, env={"TMPDIR": datei + "/unter"})
        self.assertEqual(rc, 1)
        self.assertRegex(aus, "\nABBRUCH: Konnte nichts speichern\n.*\n  technisch: Temp-Ordner: .+\n$")
        self.assertEqual(e2e.SERVER.anfragen, [])


AUFRUF = "Aufruf: --probe <Minecraft-Ordner> [--mit-neoforge]\n"
HILFE = (AUFRUF +
         "        --help | --version\n"
         "\n"
         "Ohne Argumente öffnet sich das Fenster des Installers.\n"
         "  --probe <Minecraft-Ordner>  Trockenmodus ohne Fenster, gegen eine Kopie des\n"
         "                              Minecraft-Ordners; nie gegen den echten\n"
         "  --mit-neoforge              im Trockenmodus auch Java und NeoForge einrichten\n"
         "  -h, --help                  diese Hilfe zeigen\n"
         "  --version                   die Version zeigen\n")
VERSION = "Vilm-Tronk-Installer 1.0.0\n"


def fehlt_zeile(p):
    return f"Den Ordner gibt es nicht: {p}\n"


BEFEHLE = os.environ.get("VILM_E2E_BEFEHLE", "")


def stand(p):
    """Every entry below p with its owner, mode, times, link target and bytes: nothing may change."""
    bild = {}
    for wurzel, ordner, dateien in os.walk(p):
        for d in [wurzel] + [os.path.join(wurzel, n) for n in ordner + dateien]:
            st = os.lstat(d)
            inhalt = os.readlink(d) if os.path.islink(d) else None
            if inhalt is None and os.path.isfile(d):
                with open(d, "rb") as f:
                    inhalt = f.read()
            bild[os.path.relpath(d, p)] = (st.st_uid, st.st_gid, st.st_mode, st.st_mtime_ns, inhalt)
    return bild


class FremderOrdner(Fall):
    SPIELER = 65534

    def geben(self, wurzel, uid):
        os.lchown(wurzel, uid, uid)
        for w, ordner, dateien in os.walk(wurzel):
            for d in ordner + dateien:
                os.lchown(os.path.join(w, d), uid, uid)

    def verweigert(self, ordner, uid):
        return ("ABBRUCH: Bitte ohne sudo starten\n"
                "  Der Installer wurde mit Administrator-Rechten gestartet, soll aber die Ordner "
                "eines anderen Benutzers einrichten. Bitte einen Erwachsenen, ihn ohne „sudo“ zu "
                "starten – als der Benutzer, der Minecraft spielt. Wir haben nichts verändert.\n"
                f"  technisch: {ordner}: gehört nobody (uid {uid}), der Installer läuft als root\n")

    def test_root_auf_fremdem_ordner_mit_gelegten_verweisen(self):
        if os.geteuid() != 0:
            self.skipTest("needs root: only a run as root is refused another user's folder")
        ordner_bauen(self.mc)
        spiel = os.path.join(self.mc, "vilm-tronk")
        os.makedirs(spiel)
        # A file only root may change, and links the folder's owner planted towards it.
        draussen = os.path.join(self.ordner, "draussen")
        os.makedirs(draussen)
        wichtig = os.path.join(draussen, "wichtig")
        with open(wichtig, "wb") as f:
            f.write(b"nur root")
        os.chmod(wichtig, 0o600)
        os.symlink(wichtig, os.path.join(spiel, "LIES MICH.txt"))
        os.symlink(os.path.join(draussen, "neu.txt"), os.path.join(spiel, "options.txt"))
        store = os.path.join(self.mc, "launcher_profiles_microsoft_store.json")
        os.remove(store)
        os.symlink(wichtig, store)
        os.makedirs(os.path.join(self.home, ".local", "state"))
        spieler_ordner = os.path.join(self.ordner, "spieler")
        os.makedirs(spieler_ordner)
        self.geben(spieler_ordner, self.SPIELER)
        verweis = os.path.join(self.ordner, "verweis")
        os.symlink(spieler_ordner, verweis)

        # Which folder is the player's, and what the refusal names.
        faelle = [
            ("Minecraft-Ordner", lambda: self.geben(self.mc, self.SPIELER), self.mc, {}),
            ("Benutzerordner", lambda: self.geben(self.home, self.SPIELER), self.home, {}),
            # Not there yet: the folder above that is, where the run would make it.
            ("Protokolle", lambda: None, spieler_ordner, {"XDG_STATE_HOME": spieler_ordner}),
            ("Cache", lambda: None, spieler_ordner,
             {"XDG_CACHE_HOME": os.path.join(spieler_ordner, "cache")}),
            ("Verweis auf den Ordner des Spielers", lambda: None, verweis, {}),
        ]
        for name, machen, genannt, env in faelle:
            with self.subTest(name):
                self.geben(self.mc, 0)
                self.geben(self.home, 0)
                machen()
                mc = verweis if genannt == verweis else self.mc
                vorher = stand(self.ordner)
                rc, aus, err = self.probe("--probe", mc, env=env)
                self.assertEqual((rc, aus), (2, ""))
                self.assertEqual(err, self.verweigert(genannt, self.SPIELER))
                # The window's commands: refused the same way, also the removal.
                for befehl in ["installieren", "entfernen"]:
                    u = self.angebot.umgebung(self.tmp, self.home)
                    u.update(env)
                    u["VILM_TRONK_MC_ORDNER"] = mc
                    r = subprocess.run([BEFEHLE, befehl], env=u, capture_output=True, timeout=120)
                    antwort = r.stdout.decode().splitlines()[-1]
                    self.assertTrue(antwort.startswith("ANTWORT abgelehnt "), antwort)
                    self.assertEqual(json.loads(antwort.split(" ", 2)[2])["titel"],
                                     "Bitte ohne sudo starten")
                self.assertEqual(stand(self.ordner), vorher)
                self.assertEqual(e2e.SERVER.anfragen, [])

        # Root's own folder: the same folder, links and all, works as before.
        self.geben(self.mc, 0)
        self.geben(self.home, 0)
        os.remove(store)
        with open(store, "w", encoding="utf-8") as f:
            f.write(STORE_JSON)
        rc, aus, err = self.probe("--probe", self.mc)
        self.assertEqual((rc, err), (0, ""), aus)
        self.assertEqual(datei_bytes(wichtig), b"nur root")
        self.assertFalse(os.path.islink(os.path.join(spiel, "LIES MICH.txt")))
        self.assertEqual(datei_bytes(os.path.join(spiel, "LIES MICH.txt")), lies_mich())
        self.temp_leer()
        self.keine_tmp_dateien()

    def test_ordnername_ohne_utf8_wird_vor_allem_verweigert(self):
        eltern = os.path.join(os.path.abspath(self.ordner), os.fsdecode(b"J\xfcrgen"))
        try:
            os.makedirs(eltern)
        except OSError as e:
            if e.errno == errno.EILSEQ:
                self.skipTest("this file system refuses names that are not valid UTF-8 (EILSEQ)")
            raise
        mc = os.path.join(eltern, "minecraft")
        ordner_bauen(mc)
        vorher = baum(eltern)
        roh = os.fsencode(mc)
        gezeigt = roh.decode("utf-8", "replace")
        technik = (f"{gezeigt}: Pfad ist kein gültiges UTF-8 (Byte {roh.index(0xFC) + 1}: 0xFC), "
                   "das Profil könnte den Spielordner nicht nennen")
        for weitere in ((), ("--mit-neoforge",)):
            rc, aus, err = self.probe("--probe", mc, *weitere)
            self.assertEqual((rc, err), (1, ""), weitere)
            self.assertEqual(aus, kopf(gezeigt) + self.abbruch(
                "Der Minecraft-Ordner hat einen seltsamen Namen",
                "In seinem Namen oder im Namen eines Ordners darüber stecken Zeichen, mit denen "
                "der Launcher nicht zurechtkommt. Wir haben nichts verändert. Ein Erwachsener "
                "kann unter „Was genau ist passiert?“ nachsehen.", technik))
            self.assertEqual(baum(eltern), vorher)
            self.assertEqual(e2e.SERVER.anfragen, [])
            self.temp_leer()


class Aufruf(Fall):
    def protokolle(self):
        ordner = os.path.join(self.home, ".local", "state", "vilm-tronk")
        return sorted(os.listdir(ordner)) if os.path.isdir(ordner) else []

    def test_argumenttabelle(self):
        """Exit code, standard output and standard error for each command line, without a
        display: nothing here may try to open a window, touch the folder or write a log."""
        ordner_bauen(self.mc)
        fehlt = os.path.join(self.ordner, "fehlt")
        mc = self.mc
        vorher = baum(mc)
        ohne_anzeige = {"DISPLAY": "", "WAYLAND_DISPLAY": ""}
        faelle = [
            (["--probe"], 2, "", AUFRUF),
            (["--mit-neoforge", "--probe"], 2, "", AUFRUF),
            # A flag where the folder belongs.
            (["--probe", "--mit-neoforge"], 2, "", AUFRUF),
            (["--probe", "--mit-neoforge", mc], 2, "", AUFRUF),
            (["--probe", "-x"], 2, "", AUFRUF),
            # Extra arguments.
            (["--probe", mc, "noch"], 2, "", AUFRUF),
            (["egal", "--probe", mc], 2, "", AUFRUF),
            (["--probe", mc, "--probe", mc], 2, "", AUFRUF),
            (["--probe", mc, "--mit-neoforge", "--mit-neoforge"], 2, "", AUFRUF),
            (["--probe", mc, "--PROBE"], 2, "", AUFRUF),
            # A folder that does not exist is said as such, not as the real folder.
            (["--probe", fehlt], 2, "", fehlt_zeile(fehlt)),
            (["--probe", fehlt, "--mit-neoforge"], 2, "", fehlt_zeile(fehlt)),
            (["--mit-neoforge", "--probe", fehlt + "/"], 2, "", fehlt_zeile(fehlt + "/")),
            # Help and version, in every mode, first one wins.
            (["--version"], 0, VERSION, ""),
            (["--help"], 0, HILFE, ""),
            (["-h"], 0, HILFE, ""),
            (["--probe", mc, "--version"], 0, VERSION, ""),
            (["--probe", "--help"], 0, HILFE, ""),
            (["--help", "--version"], 0, HILFE, ""),
            (["--version", "-h", "--probe"], 0, VERSION, ""),
        ]
        for args, rc, aus, err in faelle:
            with self.subTest(args=args):
                self.assertEqual(self.probe(*args, env=ohne_anzeige), (rc, aus, err))
        self.assertEqual(baum(mc), vorher)
        self.assertEqual(self.protokolle(), [])

    def test_probe_nur_als_ganzes_argument(self):
        ordner_bauen(self.mc)
        rc, aus, _ = self.probe("--mit-neoforge", "--probe", self.mc)
        self.assertEqual(rc, 0)
        self.assertIn(JAVA_ZEILEN, aus)

    def test_der_echte_ordner_wird_verweigert(self):
        ordner_bauen(self.mc)
        echt = echter_ordner(self.home)
        os.makedirs(os.path.dirname(echt), exist_ok=True)
        os.symlink(self.mc, echt)
        link = os.path.join(self.ordner, "verweis")
        os.symlink(self.mc, link)
        vorher = baum(self.mc)
        faelle = [
            ({}, self.mc, echt),
            ({}, self.mc + "/", echt),
            ({}, link, echt),
            ({}, self.mc + "/.", echt),
            ({"VILM_TRONK_MC_ORDNER": link}, self.mc, link),
        ]
        for env, p, r in faelle:
            with self.subTest(env=env, p=p):
                self.assertEqual(self.probe("--probe", p, env=env),
                                 (2, "", f"Der Trockenmodus läuft nie gegen den echten "
                                         f"Minecraft-Ordner ({r}).\n"))
        # Both missing: the missing folder is the reason given.
        self.assertEqual(self.probe("--probe", "/gibt/es/auch/nicht",
                                    env={"VILM_TRONK_MC_ORDNER": "/gibt/es/nicht"}),
                         (2, "", fehlt_zeile("/gibt/es/auch/nicht")))
        self.assertEqual(baum(self.mc), vorher)

    @unittest.skipIf(sys.platform == "darwin", "Flathub's launcher is Linux only")
    def test_beide_launcher_ordner_werden_verweigert(self):
        # ~/.minecraft was used last, so it is the chosen folder; Flathub's is still real.
        paket = echter_ordner(self.home)
        ordner_bauen(paket)
        ordner_bauen(self.mc)
        flathub = os.path.join(self.home, ".var", "app", "com.mojang.Minecraft", ".minecraft")
        os.makedirs(os.path.dirname(flathub))
        os.symlink(self.mc, flathub)
        for name in ("launcher_profiles.json", "launcher_profiles_microsoft_store.json"):
            os.utime(os.path.join(self.mc, name), (1_000_000_000, 1_000_000_000))
        vorher = baum(self.mc)
        for p, r in ((self.mc, flathub), (paket, paket)):
            with self.subTest(p=p):
                self.assertEqual(self.probe("--probe", p),
                                 (2, "", f"Der Trockenmodus läuft nie gegen den echten "
                                         f"Minecraft-Ordner ({r}).\n"))
        self.assertEqual(baum(self.mc), vorher)

    def test_fehlender_ordner_neben_dem_echten(self):
        ordner_bauen(self.mc)
        fehlt = os.path.join(self.ordner, "fehlt")
        self.assertEqual(self.probe("--probe", fehlt, env={"VILM_TRONK_MC_ORDNER": self.mc}),
                         (2, "", fehlt_zeile(fehlt)))
        # A link to nowhere is a folder that does not exist either.
        os.symlink(fehlt, os.path.join(self.ordner, "ins-leere"))
        self.assertEqual(self.probe("--probe", os.path.join(self.ordner, "ins-leere")),
                         (2, "", fehlt_zeile(os.path.join(self.ordner, "ins-leere"))))
        self.assertFalse(os.path.exists(fehlt))

    def test_ohne_echten_ordner_kein_verweigern(self):
        ordner_bauen(self.mc)
        env = {"HOME": ""}
        rc, _, _ = self.probe("--probe", self.mc, env=env)
        self.assertEqual(rc, 0)


class Steuerzeichen(Fall):
    """Foreign text with control sequences (window title, clear screen, CSI) never reaches the
    terminal or the log as it is: it is shown escaped."""

    def roh_steuerzeichen(self, text):
        return [c for c in text if (ord(c) < 0x20 and c not in "\n\t") or 0x7F <= ord(c) <= 0x9F]

    def neuestes_protokoll(self):
        ordner = os.path.join(self.home, ".local", "state", "vilm-tronk")
        with open(os.path.join(ordner, sorted(os.listdir(ordner))[-1]), "rb") as f:
            return f.read().decode()

    def test_adoptium_antwort_mit_steuersequenz(self):
        ordner_bauen(self.mc)
        link = "http://127.0.0.1/\x1b]0;gekapert\x07\x1b[2J\u009b2J.tar.gz"
        with open(os.path.join(e2e.SERVER.inhalt, ADOPTIUM_PFAD.lstrip("/")), "w") as f:
            json.dump([{"binary": {"image_type": "jre", "os": "linux", "package": {
                "name": JRE_NAME, "link": link, "checksum": sha(b"x"), "size": 1}}}], f)
        rc, aus, err = self.probe("--probe", self.mc, "--mit-neoforge")
        self.assertEqual((rc, err), (1, ""))
        gezeigt = "http://127.0.0.1/\\x1b]0;gekapert\\x07\\x1b[2J\\u009b2J.tar.gz"
        self.assertTrue(aus.endswith(self.abbruch(
            "Java ließ sich nicht vorbereiten",
            "Java brauchen wir nur kurz zum Einrichten. Bitte nochmal versuchen.",
            "Adoptium-Link ist kein https: " + gezeigt)), aus)
        self.assertEqual(self.roh_steuerzeichen(aus), [])
        log = self.neuestes_protokoll()
        self.assertEqual(self.roh_steuerzeichen(log), [])
        self.assertIn(" fehler.technik Adoptium-Link ist kein https: " + gezeigt + "\n", log)

    def test_fremde_servernamen_im_bericht(self):
        ordner_bauen(self.mc)
        os.makedirs(os.path.join(self.mc, "vilm-tronk"))
        with open(os.path.join(self.mc, "vilm-tronk", "servers.dat"), "wb") as f:
            f.write(servers_dat([nbt_server("\x1b[2JBöse\u009b", "evil\x07.example\r")]))
        rc, aus, err = self.probe("--probe", self.mc)
        self.assertEqual((rc, err), (0, ""), aus)
        name = "\\x1b[2JBöse\\u009b"
        self.assertTrue(aus.endswith(f"  - {name:<24} evil\\x07.example\\x0d\n"), aus)
        self.assertEqual(self.roh_steuerzeichen(aus), [])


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
