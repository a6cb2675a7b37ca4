#!/usr/bin/env python3
"""The README pictures from the real window; run through skripte/bilder.sh.

Three runs of the test build's window against the HTTPS server of tests/e2e/e2e_umgebung.py:
  1. a fresh folder: the start view, then "Installieren" with the NeoForge download held half-way
     (one step running), then "Geschafft!" once the run is through;
  2. the same folder, now set up: "Entfernen" opens the removal dialog;
  3. another fresh folder whose AutoModpack download arrives damaged: the error view with its
     details opened.
Each run gets an X server of its own, so that nothing of an earlier window is left on the
screen; each picture is the window as X shows it, taken once the window stands still.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HIER = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HIER, "..", "tests", "e2e"))
import e2e_umgebung as e2e  # noqa: E402

BILDSCHIRM = os.path.join(HIER, "..", "tests", "fenster", "bildschirm.py")
TUFF = "E8813A"  # the main button
SKALA = 2

ziel = sys.argv[1]
tmp = tempfile.mkdtemp(prefix="vilm-bilder-")
kinder = []

# The NeoForge installer is sent half-way and then held until the picture is taken.
halten = {"an": False}
angekommen = threading.Event()
weiter = threading.Event()
vorher_get = e2e.Antworten.do_GET


def do_get(self):
    if halten["an"] and self.path.split("?")[0] == e2e.INSTALLER_PFAD:
        with open(os.path.join(e2e.SERVER.inhalt, e2e.INSTALLER_PFAD.lstrip("/")), "rb") as f:
            daten = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(daten)))
        self.end_headers()
        self.wfile.write(daten[:len(daten) // 2])
        self.wfile.flush()
        angekommen.set()
        weiter.wait(120)
        self.wfile.write(daten[len(daten) // 2:])
        return
    vorher_get(self)


e2e.Antworten.do_GET = do_get


def xvfb():
    global ANZEIGE
    lesen, schreiben = os.pipe()
    p = subprocess.Popen(["Xvfb", "-displayfd", str(schreiben), "-screen", "0", "2400x1600x24",
                          "-nolisten", "tcp", "-noreset"], pass_fds=(schreiben,),
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    kinder.append(p)
    os.close(schreiben)
    with os.fdopen(lesen) as f:
        ANZEIGE = ":" + f.readline().strip()
    return p


def umgebung(angebot, mc):
    u = angebot.umgebung(os.path.join(tmp, "tmp"), os.path.join(tmp, "home"))
    u.update({"DISPLAY": ANZEIGE, "GDK_SCALE": str(SKALA), "VILM_TRONK_MC_ORDNER": mc,
              "VILM_TEST_LESE_TIMEOUT": "120",
              "XDG_STATE_HOME": os.path.join(tmp, "state"),
              "XDG_CACHE_HOME": os.path.join(tmp, "cache"),
              "XDG_DATA_HOME": os.path.join(tmp, "data"),
              "XDG_CONFIG_HOME": os.path.join(tmp, "config"),
              "XDG_RUNTIME_DIR": os.path.join(tmp, "run")})
    return u


def x(*args):
    return subprocess.run(args, env={**os.environ, "DISPLAY": ANZEIGE}, check=True,
                          capture_output=True, text=True, timeout=120).stdout


class Fenster:
    def __init__(self, angebot, mc):
        self.x = xvfb()
        self.p = subprocess.Popen([e2e.TESTBAU], env=umgebung(angebot, mc),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        kinder.append(self.p)
        self.id = x("xdotool", "search", "--sync", "--onlyvisible", "--name", "^Vilm-Tronk$")
        self.id = self.id.split()[0]
        geo = dict(z.split("=") for z in x("xdotool", "getwindowgeometry", "--shell",
                                           self.id).split())
        self.rechteck = [geo["X"], geo["Y"], geo["WIDTH"], geo["HEIGHT"]]
        if (int(geo["WIDTH"]), int(geo["HEIGHT"])) != (720 * SKALA, 520 * SKALA):
            sys.exit(f"das Fenster ist {geo['WIDTH']} × {geo['HEIGHT']}, nicht "
                     f"{720 * SKALA} × {520 * SKALA}")
        x("xdotool", "windowfocus", "--sync", self.id)

    def still(self, n=2000, wie="ab"):
        """Waits until the main button's colour shows and the picture stands still."""
        x("python3", BILDSCHIRM, "warte", TUFF, *self.rechteck, wie, str(n), "60")

    def inhalt(self):
        return subprocess.run(["import", "-window", self.id, "rgb:-"],
                              env={**os.environ, "DISPLAY": ANZEIGE}, check=True,
                              capture_output=True, timeout=60).stdout

    def tasten_und_warten(self, *tasten):
        """Presses the keys, then waits until the window has changed and stands still again."""
        vorher = self.inhalt()
        self.tasten(*tasten)
        ende = time.monotonic() + 60
        letztes = vorher
        while time.monotonic() < ende:
            time.sleep(0.3)
            jetzt = self.inhalt()
            if jetzt != vorher and jetzt == letztes:
                return
            letztes = jetzt
        sys.exit(f"das Fenster blieb nach {tasten} unverändert")

    def tasten(self, *tasten):
        for t in tasten:
            x("xdotool", "key", "--clearmodifiers", t)
            time.sleep(0.3)

    def bild(self, name):
        time.sleep(0.5)
        pfad = os.path.join(ziel, name + ".png")
        # Full colour, 8 bits per channel, no palette.
        x("import", "-window", self.id, "-strip", "-define", "png:compression-level=9",
          "PNG24:" + pfad)
        print("→", pfad, x("identify", "-format", "%w × %h %[type]", pfad))

    def zu(self):
        self.p.send_signal(signal.SIGTERM)
        self.p.wait(30)
        self.x.terminate()
        self.x.wait(30)


def log_zeile(art, frist=120):
    """Waits until the newest run log holds a line of this kind."""
    ordner = os.path.join(tmp, "state", "vilm-tronk")
    ende = time.monotonic() + frist
    while time.monotonic() < ende:
        namen = sorted(os.listdir(ordner)) if os.path.isdir(ordner) else []
        if namen:
            with open(os.path.join(ordner, namen[-1]), encoding="utf-8") as f:
                if any(z[13:27].rstrip() == art for z in f):
                    return
        time.sleep(0.2)
    sys.exit(f"kein „{art}“ im Protokoll")


try:
    for o in ("tmp", "home", "run", "server"):
        os.makedirs(os.path.join(tmp, o), mode=0o700)
    e2e.setUpModule()
    os.makedirs(ziel, exist_ok=True)

    # 1. Fresh folder: start, one step running, finished.
    e2e.SERVER.inhalt = os.path.join(tmp, "server")
    angebot = e2e.Angebot(e2e.SERVER.inhalt)
    mc = os.path.join(tmp, "minecraft")
    e2e.ordner_bauen(mc)
    halten["an"] = True
    f = Fenster(angebot, mc)
    f.still()
    f.bild("start-frisch")
    f.tasten("Return")
    if not angekommen.wait(120):
        sys.exit("der NeoForge-Download kam nie an")
    time.sleep(2)
    f.bild("fortschritt")
    weiter.set()
    log_zeile("ergebnis")
    f.still()
    f.bild("fertig")
    f.zu()

    # 2. The same folder, now set up: the removal dialog over the start view.
    halten["an"] = False
    f = Fenster(angebot, mc)
    f.still()
    # The page focuses its shown main button, "Minecraft Launcher öffnen": the first Tab reaches
    # "Reparieren", the second "Entfernen".
    for taste in ("Tab", "Tab", "Return"):
        f.tasten_und_warten(taste)
    f.bild("entfernen-dialog")
    f.zu()

    # 3. A damaged download: the error view with the details open.
    shutil.rmtree(os.path.join(tmp, "state"), ignore_errors=True)
    with open(os.path.join(e2e.SERVER.inhalt, e2e.AUTOMODPACK_PFAD.lstrip("/")), "wb") as datei:
        datei.write(b"beschaedigt")
    mc2 = os.path.join(tmp, "minecraft-2")
    e2e.ordner_bauen(mc2)
    f = Fenster(angebot, mc2)
    f.still()
    f.tasten("Return")
    log_zeile("fehler.titel")
    f.still()
    f.tasten_und_warten("shift+Tab", "Return")
    f.bild("fehler-details")
    f.zu()
finally:
    weiter.set()
    for p in kinder:
        if p.poll() is None:
            p.kill()
            p.wait()
    try:
        e2e.tearDownModule()
    except Exception:
        pass
    shutil.rmtree(tmp, ignore_errors=True)
    shutil.rmtree(os.environ.get("VILM_E2E_ARBEIT", tmp), ignore_errors=True)
