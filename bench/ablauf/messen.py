#!/usr/bin/env python3
"""A whole --probe --mit-neoforge dry run against the loopback server of the end-to-end tests,
once with a 35 MiB and once with a 200 MiB Java archive, next to the reference tools doing the
same work: curl fetching the same five files over one connection (-o), then tar xzf of the same
archive. Rounds are pairs, run one right after the other, so a neighbour's load hits both alike.
With VILM_BENCH_VORHER=<another vilm-tronk-testbau> that program runs in the same rounds too."""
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
import e2e_umgebung as e2e  # noqa: E402

TESTBAU = os.path.join(bau, "bin", "vilm-tronk-testbau")
VORHER = os.environ.get("VILM_BENCH_VORHER") or None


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


def zeile(name, werte):
    ms = [w * 1000 for w in werte]
    return (f"{name:38}{statistics.median(ms):9.0f}{min(ms):8.0f}{max(ms):8.0f}")


def fall(mib):
    inhalt = os.path.join(e2e.WURZEL, f"server-{mib}")
    os.makedirs(inhalt)
    # The bulk of a JRE archive hardly compresses; an installer and an AutoModpack jar of
    # realistic size beside it.
    angebot = e2e.Angebot(inhalt, zusatz=os.urandom(mib * 1024 * 1024 - 64 * 1024),
                          automodpack=os.urandom(2 * 1024 * 1024))
    installer = os.path.join(inhalt, e2e.INSTALLER_PFAD.lstrip("/"))
    with open(installer, "ab") as f:
        f.write(os.urandom(4 * 1024 * 1024))
    with open(installer, "rb") as f:
        angebot.installer_sha = e2e.sha(f.read())
    with open(installer + ".sha256", "w") as f:
        f.write(angebot.installer_sha + "\n")
    e2e.SERVER.inhalt = inhalt

    urls = [e2e.ADOPTIUM_PFAD, "/jre/" + e2e.JRE_NAME, e2e.INSTALLER_PFAD + ".sha256",
            e2e.INSTALLER_PFAD, e2e.AUTOMODPACK_PFAD]
    archiv_mib = os.path.getsize(os.path.join(inhalt, "jre", e2e.JRE_NAME)) / 1048576
    gesamt_mib = sum(os.path.getsize(os.path.join(inhalt, u.lstrip("/"))) for u in urls) / 1048576

    tmp = os.path.join(arbeit, "tmp")
    home = os.path.join(arbeit, "home")
    os.makedirs(tmp, exist_ok=True)
    os.makedirs(home, exist_ok=True)
    env = angebot.umgebung(tmp, home)
    vorlage = os.path.join(arbeit, "vorlage")
    if not os.path.isdir(vorlage):
        e2e.ordner_bauen(vorlage)
    ziel = os.path.join(arbeit, "mc")

    def lauf(programm):
        shutil.copytree(vorlage, ziel)
        try:
            return messen([programm, "--probe", ziel, "--mit-neoforge"], env=env)
        finally:
            shutil.rmtree(ziel)

    def referenz():
        ablage = os.path.join(arbeit, "curl")
        os.makedirs(os.path.join(ablage, "jre"))
        befehl = ["curl", "-sS", "--fail", "--cacert", e2e.CA, "-A", "VilmTronkInstaller/1.0.0"]
        for i, u in enumerate(urls):
            befehl += ["-o", os.path.join(ablage, f"d{i}"), e2e.SERVER.basis + u]
        c = messen(befehl)[0]
        t = messen(["tar", "-xzf", os.path.join(ablage, "d1"), "-C",
                    os.path.join(ablage, "jre")])[0]
        shutil.rmtree(ablage)
        return c, t

    def stellvertreter():
        # The installer stand-in alone, as the run starts it: the part of the run that is
        # neither ours nor the reference tools'.
        shutil.copytree(vorlage, ziel)
        jre = os.path.join(arbeit, "jre")
        os.makedirs(os.path.join(jre, "bin"))
        shutil.copy(os.environ["VILM_E2E_JAVA"], os.path.join(jre, "bin", "java"))
        open(os.path.join(jre, "bin", "verhalten"), "w").close()
        installer_leer = os.path.join(jre, "installer.jar")
        open(installer_leer, "wb").close()
        try:
            return messen([os.path.join(jre, "bin", "java"), "-jar", installer_leer,
                           "--install-client", ziel], cwd=jre)[0]
        finally:
            shutil.rmtree(jre)
            shutil.rmtree(ziel)

    lauf(TESTBAU)  # warm the file cache once
    wir, rss, vorher, curl, tar, stell = [], [], [], [], [], []
    for runde in range(runden):
        reihe = ["wir", "vorher", "ref"] if runde % 2 == 0 else ["ref", "vorher", "wir"]
        for wer in reihe:
            if wer == "wir":
                d, m = lauf(TESTBAU)
                wir.append(d)
                rss.append(m)
            elif wer == "vorher" and VORHER:
                vorher.append(lauf(VORHER)[0])
            elif wer == "ref":
                c, t = referenz()
                curl.append(c)
                tar.append(t)
        stell.append(stellvertreter())
    ref = [c + t for c, t in zip(curl, tar)]
    q = [a / b for a, b in zip(wir, ref)]
    print(f"-- Java archive {archiv_mib:.1f} MiB, {gesamt_mib:.1f} MiB downloaded in all, "
          f"{runden} pairs, load {os.getloadavg()[0]:.1f}")
    print(f"{'':38}{'median':>9}{'min':>8}{'max':>8}  (ms)")
    print(zeile("vilm-tronk --probe --mit-neoforge", wir))
    if vorher:
        print(zeile("  the same, before", vorher))
    print(zeile("curl -o, the same five files", curl))
    print(zeile("tar xzf of the archive", tar))
    print(zeile("curl -o + tar xzf (the reference)", ref))
    print(zeile("installer stand-in alone (in ours)", stell))
    print(f"peak RSS of the run: {max(rss) / 1024:.1f} MiB")
    print(f"pairs run / reference: median {statistics.median(q):.3f}, min {min(q):.3f}, "
          f"max {max(q):.3f}")
    if vorher:
        qv = [a / b for a, b in zip(vorher, ref)]
        print(f"pairs before / reference: median {statistics.median(qv):.3f}, "
              f"min {min(qv):.3f}, max {max(qv):.3f}")
    print(f"ratio --probe --mit-neoforge / curl -o + tar xzf, {mib} MiB Java archive: "
          f"{statistics.median(q):.2f} (goal <= 1.10)")
    shutil.rmtree(inhalt)


def main():
    try:
        e2e.setUpModule()
        for mib in (35, 200):
            fall(mib)
    finally:
        e2e.tearDownModule()
        shutil.rmtree(arbeit, ignore_errors=True)


if __name__ == "__main__":
    main()
