#!/usr/bin/env python3
"""Measures one full --mit-neoforge dry run against the loopback server of the end-to-end tests,
next to curl fetching the same five files over one connection and the installer stand-in alone.
Overhead = what the run needs beyond the downloads and the installer: unpacking, hashing,
writing, process start-up."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HIER = os.path.dirname(os.path.abspath(__file__))
QUELLE = os.path.dirname(os.path.dirname(HIER))
sys.path.insert(0, os.path.join(QUELLE, "tests", "e2e"))
bau = os.path.abspath(sys.argv[1])
runden = int(sys.argv[2])
os.environ["VILM_E2E_JAVA"] = os.path.join(bau, "tests", "e2e", "e2e_falsches_java")
os.environ["VILM_E2E_QUELLE"] = QUELLE
arbeit = tempfile.mkdtemp(prefix="vilm-bench-")
os.environ["VILM_E2E_ARBEIT"] = arbeit
import lauf_e2e as e2e  # noqa: E402

TESTBAU = os.path.join(bau, "src", "programm", "vilm-tronk-testbau")


def messen(befehl, env=None, cwd=None):
    """Wall time and peak RSS (KiB) of one command. The RSS comes from GNU time, whose fork is
    small; a fork of this Python process would carry its big buffers into the figure."""
    rss_datei = os.path.join(arbeit, "rss")
    zeit = ["/usr/bin/time", "-f", "%M", "-o", rss_datei] if os.path.exists("/usr/bin/time") else []
    start = time.perf_counter()
    r = subprocess.run([*zeit, *befehl], env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    dauer = time.perf_counter() - start
    if r.returncode != 0:
        sys.exit(f"{befehl[0]} scheiterte: {r.stderr.decode()}")
    if not zeit:
        return dauer, 0
    with open(rss_datei) as f:
        return dauer, int(f.read().split()[-1])


def main():
    try:
        e2e.setUpModule()
        inhalt = os.path.join(e2e.WURZEL, "server")
        os.makedirs(inhalt)
        # A runtime archive the size of a real JRE (its bulk does not compress), an installer
        # and an AutoModpack jar of realistic size.
        angebot = e2e.Angebot(inhalt, zusatz=os.urandom(44 * 1024 * 1024),
                              automodpack=os.urandom(2 * 1024 * 1024))
        with open(os.path.join(inhalt, e2e.INSTALLER_PFAD.lstrip("/")), "ab") as f:
            f.write(os.urandom(4 * 1024 * 1024))
        with open(os.path.join(inhalt, e2e.INSTALLER_PFAD.lstrip("/")), "rb") as f:
            angebot.installer_sha = e2e.sha(f.read())
        with open(os.path.join(inhalt, e2e.INSTALLER_PFAD.lstrip("/") + ".sha256"), "w") as f:
            f.write(angebot.installer_sha + "\n")
        e2e.SERVER.inhalt = inhalt

        urls = [e2e.ADOPTIUM_PFAD, "/jre/" + e2e.JRE_NAME, e2e.INSTALLER_PFAD + ".sha256",
                e2e.INSTALLER_PFAD, e2e.AUTOMODPACK_PFAD]
        gesamt_bytes = sum(os.path.getsize(os.path.join(inhalt, u.lstrip("/"))) for u in urls)

        tmp = os.path.join(arbeit, "tmp")
        home = os.path.join(arbeit, "home")
        os.makedirs(tmp)
        os.makedirs(home)
        env = angebot.umgebung(tmp, home)
        vorlage = os.path.join(arbeit, "vorlage")
        e2e.ordner_bauen(vorlage)

        lauf, rss, curl, stellvertreter, tar, pruef = [], [], [], [], [], []
        schlicht, curl_amp = [], []
        for runde in range(runden):
            ziel = os.path.join(arbeit, "mc")
            shutil.copytree(vorlage, ziel)
            d, m = messen([TESTBAU, "--probe", ziel, "--mit-neoforge"], env=env)
            lauf.append(d)
            rss.append(m)
            shutil.rmtree(ziel)

            ablage = os.path.join(arbeit, "curl")
            os.makedirs(ablage)
            befehl = ["curl", "-sS", "--fail", "--cacert", e2e.CA, "-A", "VilmTronkInstaller/1.0.0"]
            for i, u in enumerate(urls):
                befehl += ["-o", os.path.join(ablage, f"d{i}"), e2e.SERVER.basis + u]
            curl.append(messen(befehl)[0])
            # The same work the run does on top with the reference tools: unpack, digests.
            os.makedirs(os.path.join(ablage, "jre"))
            tar.append(messen(["tar", "-xzf", os.path.join(ablage, "d1"), "-C",
                               os.path.join(ablage, "jre")])[0])
            pruef.append(messen(["sha256sum", *(os.path.join(ablage, f"d{i}")
                                                for i in (1, 3, 4))])[0])
            shutil.rmtree(ablage)

            # The plain dry run fetches only AutoModpack: what remains is the run's fixed cost.
            shutil.copytree(vorlage, ziel)
            schlicht.append(messen([TESTBAU, "--probe", ziel], env=env)[0])
            shutil.rmtree(ziel)
            curl_amp.append(messen(["curl", "-sS", "--fail", "--cacert", e2e.CA, "-o",
                                    os.path.join(arbeit, "amp"),
                                    e2e.SERVER.basis + e2e.AUTOMODPACK_PFAD])[0])
            os.remove(os.path.join(arbeit, "amp"))

            # The installer stand-in alone, as the run starts it.
            shutil.copytree(vorlage, ziel)
            jre = os.path.join(arbeit, "jre")
            os.makedirs(os.path.join(jre, "bin"))
            shutil.copy(os.environ["VILM_E2E_JAVA"], os.path.join(jre, "bin", "java"))
            open(os.path.join(jre, "bin", "verhalten"), "w").close()
            installer = os.path.join(jre, "installer.jar")
            open(installer, "wb").close()
            stellvertreter.append(messen([os.path.join(jre, "bin", "java"), "-jar", installer,
                                          "--install-client", ziel], cwd=jre)[0])
            shutil.rmtree(jre)
            shutil.rmtree(ziel)

        # The fastest of the rounds: on a shared machine the others mostly measure neighbours.
        m = {n: min(v) for n, v in
             (("lauf", lauf), ("curl", curl), ("stell", stellvertreter), ("tar", tar),
              ("pruef", pruef), ("schlicht", schlicht), ("curl_amp", curl_amp))}
        ueber = m["lauf"] - m["curl"] - m["stell"]
        print(f"Downloads: {len(urls)} Dateien, {gesamt_bytes / 1048576:.1f} MiB, {runden} Runden "
              f"(jeweils die schnellste)")
        print(f"vilm-tronk --probe --mit-neoforge : {m['lauf'] * 1000:8.1f} ms  "
              f"(Median {statistics.median(lauf) * 1000:.1f}), "
              f"Spitzen-RSS {max(rss) / 1024:.1f} MiB")
        print(f"curl, dieselben Downloads         : {m['curl'] * 1000:8.1f} ms  "
              f"(Median {statistics.median(curl) * 1000:.1f})")
        print(f"Installer-Stellvertreter allein   : {m['stell'] * 1000:8.1f} ms")
        print(f"tar -xzf des JRE-Archivs          : {m['tar'] * 1000:8.1f} ms")
        print(f"sha256sum der drei Downloads      : {m['pruef'] * 1000:8.1f} ms")
        print(f"Verhältnis Lauf / curl            : {m['lauf'] / m['curl']:8.3f}")
        print(f"Aufwand über Downloads+Installer  : {ueber * 1000:8.1f} ms = "
              f"{100 * ueber / m['lauf']:.1f} % der Laufzeit (Ziel < 5 %)")
        fest = m["schlicht"] - m["curl_amp"]
        print(f"Trockenlauf ohne NeoForge         : {m['schlicht'] * 1000:8.1f} ms, curl nur "
              f"AutoModpack {m['curl_amp'] * 1000:.1f} ms -> fester Aufwand {fest * 1000:.1f} ms")
    finally:
        e2e.tearDownModule()
        shutil.rmtree(arbeit, ignore_errors=True)


if __name__ == "__main__":
    main()
