#!/usr/bin/env python3
"""End to end: the command line of the dry run (usage, help, version, refusals) and foreign text
with control sequences in what it prints and logs.

Needs VILM_E2E_TESTBAU, VILM_E2E_JAVA, VILM_E2E_BIBLIOTHEK, VILM_E2E_QUELLE, VILM_E2E_ARBEIT.
Every file it makes lives below one temporary folder inside VILM_E2E_ARBEIT, removed at the end.
"""
import json
import os
import sys
import unittest

import e2e_umgebung as e2e
from e2e_umgebung import setUpModule, tearDownModule  # noqa: F401
from e2e_umgebung import (ADOPTIUM_PFAD, JRE_NAME, sha, nbt_server, servers_dat, ordner_bauen, baum,
                          echter_ordner, JAVA_ZEILEN, Fall)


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


if __name__ == "__main__":
    unittest.main()
