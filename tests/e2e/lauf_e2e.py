#!/usr/bin/env python3
"""End to end: vilm-tronk-testbau --probe against Minecraft folders built here, with the
loopback HTTPS server, the stand-in runtime and the test CA of e2e_umgebung.py: a fresh folder, and
what the run finds there already.

Needs VILM_E2E_TESTBAU, VILM_E2E_JAVA, VILM_E2E_BIBLIOTHEK, VILM_E2E_QUELLE, VILM_E2E_ARBEIT.
Every file it makes lives below one temporary folder inside VILM_E2E_ARBEIT, removed at the end.
"""
import json
import os
import shutil
import unittest

import e2e_umgebung as e2e
from e2e_umgebung import setUpModule, tearDownModule  # noqa: F401
from e2e_umgebung import (PIN_ALGORITHMUS, SERVER_ADRESSE, HEIM_ADRESSE, AUTOMODPACK_PFAD,
                          AUTOMODPACK, datei_bytes, sha, nbt_server, servers_dat, unsere_server,
                          PROFILE_JSON, STORE_JSON, ordner_bauen, neoforge_vorlegen, baum,
                          maskieren, echter_ordner, kopf, zeile, AUTOMODPACK_GELADEN, PROFIL_FERTIG,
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


if __name__ == "__main__":
    unittest.main()
