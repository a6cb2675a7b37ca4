#!/usr/bin/env python3
"""End to end: the dry run with --mit-neoforge: Java and the NeoForge installer, the installer's
failures and its published checksum file.

Needs VILM_E2E_TESTBAU, VILM_E2E_JAVA, VILM_E2E_BIBLIOTHEK, VILM_E2E_QUELLE, VILM_E2E_ARBEIT.
Every file it makes lives below one temporary folder inside VILM_E2E_ARBEIT, removed at the end.
"""
import json
import os
import re
import shutil
import subprocess
import time
import unittest

import e2e_umgebung as e2e
from e2e_umgebung import setUpModule, tearDownModule  # noqa: F401
from e2e_umgebung import (TESTBAU, NEOFORGE, INSTALLER_PFAD, AUTOMODPACK_PFAD, ADOPTIUM_PFAD,
                          JRE_NAME, TEXT_NEOFORGE_FEHLER, servers_dat, unsere_server, PROFILE_JSON,
                          ordner_bauen, neoforge_vorlegen, baum, maskieren, kopf, zeile,
                          JAVA_ZEILEN, NEOFORGE_ANFANG, INSTALLER_ZEILEN, NEOFORGE_FERTIG,
                          AUTOMODPACK_GELADEN, PROFIL_FERTIG, SCHON_DA, bericht, UNSERE_ZEILEN, Fall)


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


if __name__ == "__main__":
    unittest.main()
