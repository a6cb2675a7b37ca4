'use strict';
// Exercises the bridge, the served files and the page policy; reports through the bridge.
const bericht = {verletzungen: []};
const bruecke = window.vilmBruecke;
bericht.brueckeDa = typeof bruecke === 'object' && bruecke !== null;
bericht.inlineLief = window.inlineLief === true;
bericht.ursprung = location.origin;
bericht.sicher = window.isSecureContext;
document.addEventListener('securitypolicyviolation', (e) => {
  bericht.verletzungen.push(e.violatedDirective + ' ' + e.blockedURI);
});

const bild = (src) => new Promise((fertig) => {
  const i = new Image();
  i.onload = () => fertig('geladen');
  i.onerror = () => fertig('blockiert');
  i.src = src;
});
const holen = (url) => fetch(url).then(
    async (r) => ({status: r.status, typ: r.headers.get('content-type'),
                   csp: r.headers.get('content-security-policy'), text: await r.text()}),
    (e) => ({fehler: String(e)}));
const ergebnis = (p) => p.then((w) => ({ok: true, wert: w}), (w) => ({ok: false, wert: w}));

async function los() {
  const schwierig = '„Grüße“ \u2028\u2029 </script> "\\ \' ${x} 🙂';
  bericht.echo = await ergebnis(bruecke.aufruf('echo', {text: schwierig, zahl: 0.1, liste: [null, true]}));
  bericht.echoGleich = bericht.echo.ok && bericht.echo.wert.text === schwierig &&
      bericht.echo.wert.zahl === 0.1 && bericht.echo.wert.liste[1] === true;
  bericht.ohneArgs = await ergebnis(bruecke.aufruf('echo'));
  bericht.ablehnung = await ergebnis(bruecke.aufruf('ablehnen', {titel: 'T', text: 'X ✓', technik: ''}));
  bericht.ablehnungText = await ergebnis(bruecke.aufruf('ablehnen', 'nur Text'));
  bericht.unbekannt = await ergebnis(bruecke.aufruf('gibtsnicht', {}));
  bericht.geworfen = await ergebnis(bruecke.aufruf('werfen'));
  bericht.breite = window.innerWidth;
  bericht.hoehe = window.innerHeight;
  console.log('Konsole der Testseite: Grüße');

  const angekommen = [];
  const abo = bruecke.abonniere('probe', (e) => angekommen.push(e));
  bericht.aboIstPromise = abo instanceof Promise;
  bericht.abo = await ergebnis(abo);
  await bruecke.aufruf('senden', {ereignis: 'probe', payload: {schritt: 'java', anteil: null, text: schwierig}});
  await bruecke.aufruf('senden', {ereignis: 'anderes', payload: 1});
  await new Promise((r) => setTimeout(r, 50));
  bericht.ereignisse = angekommen;

  const port = await bruecke.aufruf('port');
  bericht.bildFremd = await bild('https://example.com/vilm.png');
  bericht.bildLokalNetz = await bild('http://127.0.0.1:' + port + '/bild.png');
  bericht.bildSelbst = await bild('bild.svg');
  bericht.bildData = await bild('data:image/svg+xml,' + encodeURIComponent(
      '<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>'));
  bericht.fetchFremd = await holen('https://example.com/');
  bericht.fetchLokalNetz = await holen('http://127.0.0.1:' + port + '/daten');
  bericht.fetchSelbst = await holen('/daten.txt');
  bericht.fetchFehlt = await holen('/fehlt.txt');
  bericht.fetchAusserhalb = await holen('vilm://anderer/daten.txt');
  await new Promise((r) => setTimeout(r, 100));
  document.getElementById('stand').textContent = 'fertig';
  // When the report is refused, the page closes its window, like the real page after a failed
  // "beenden".
  await bruecke.aufruf('bericht', bericht).catch(() => window.close());
}
los().catch((e) => bruecke.aufruf('bericht', {absturz: String(e && e.stack || e)}));
