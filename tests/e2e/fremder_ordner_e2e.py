#!/usr/bin/env python3
"""End to end: a Minecraft folder that belongs to another user, run on as root.

Needs VILM_E2E_TESTBAU, VILM_E2E_JAVA, VILM_E2E_BIBLIOTHEK, VILM_E2E_QUELLE, VILM_E2E_ARBEIT.
Every file it makes lives below one temporary folder inside VILM_E2E_ARBEIT, removed at the end.
"""
import errno
import json
import os
import subprocess
import unittest

import e2e_umgebung as e2e
from e2e_umgebung import setUpModule, tearDownModule  # noqa: F401
from e2e_umgebung import (datei_bytes, STORE_JSON, ordner_bauen, baum, kopf, lies_mich, Fall)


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


if __name__ == "__main__":
    unittest.main()
