// Cross-check of our NBT codec against prismarine-nbt, in both directions.
// Usage: node kreuzprobe.js <kreuz_werkzeug>
// Duplicate names, U+0000 and characters above U+FFFF stay out: prismarine-nbt keeps compounds
// as objects and writes plain UTF-8; the C++ tests cover those with byte vectors.
'use strict'

const assert = require('node:assert/strict')
const { execFileSync } = require('node:child_process')
const fs = require('node:fs')
const os = require('node:os')
const path = require('node:path')
const nbt = require('prismarine-nbt')

const werkzeug = process.argv[2]
if (!werkzeug) {
  console.error('Aufruf: node kreuzprobe.js <kreuz_werkzeug>')
  process.exit(2)
}

const TYPEN = {
  end: 0, byte: 1, short: 2, int: 3, long: 4, float: 5, double: 6, byteArray: 7,
  string: 8, list: 9, compound: 10, intArray: 11, longArray: 12
}

const langText = ([hi, lo]) => BigInt.asIntN(64, (BigInt(hi) << 32n) + BigInt(lo >>> 0)).toString()

function hexVon (schreiben, groesse, wert) {
  const b = Buffer.alloc(groesse)
  schreiben.call(b, wert)
  return b.toString('hex')
}

// The neutral form the C++ tool prints: {t, [e], v}.
function tag (typ, wert) {
  const t = TYPEN[typ]
  switch (typ) {
    case 'byte': case 'short': case 'int': case 'string':
    case 'byteArray': case 'intArray':
      return { t, v: wert }
    case 'long': return { t, v: langText(wert) }
    case 'longArray': return { t, v: wert.map(langText) }
    case 'float': return { t, v: hexVon(Buffer.prototype.writeFloatBE, 4, wert) }
    case 'double': return { t, v: hexVon(Buffer.prototype.writeDoubleBE, 8, wert) }
    case 'list': return { t, e: TYPEN[wert.type], v: wert.value.map((x) => tag(wert.type, x)) }
    case 'compound':
      return { t, v: Object.entries(wert).map(([name, x]) => [name, tag(x.type, x.value)]) }
    default: throw new Error('unbekannter Typ ' + typ)
  }
}

const neutral = (geparst) => ({ name: geparst.name, wert: tag('compound', geparst.value) })

const ordner = fs.mkdtempSync(path.join(os.tmpdir(), 'nbt-kreuz-'))
const pfad = (name) => path.join(ordner, name)
const unser = (...args) => execFileSync(werkzeug, args, { encoding: 'utf8' })
const lesen = (name) => nbt.parseUncompressed(fs.readFileSync(pfad(name)))
let pruefungen = 0
function pruefe (was, f) {
  f()
  pruefungen++
  console.log('ok ' + was)
}

const str = (value) => ({ type: 'string', value })
const byte = (value) => ({ type: 'byte', value })
const spielerServer = [
  { name: str('Mein Server'), ip: str('mc.example:25570'), hidden: byte(0), acceptTextures: byte(1) },
  { ip: str('10.0.0.5'), name: str('LAN – „Keller“') },
  { name: str('Öffentlich'), ip: str('play.example.org'), icon: str('AAAA') }
]

function serverDatei (server, extra = {}) {
  return {
    type: 'compound',
    name: 'Spieler',
    value: {
      vorher: { type: 'int', value: 42 },
      servers: { type: 'list', value: { type: 'compound', value: server } },
      nachher: { type: 'longArray', value: [[-1, -1], [0, 7]] },
      ...extra
    }
  }
}

function unsereEintraege () {
  return [
    { name: str('Vilm-Tronk'), ip: str('vilm-tronk.de'), hidden: byte(0), icon: str('aWNvbg==') },
    {
      name: str('Vilm-Tronk (zuhause)'),
      ip: str('192.168.178.42:25565'),
      hidden: byte(0),
      icon: str('aWNvbg==')
    }
  ]
}

try {
  pruefe('unsere Datei liest prismarine-nbt gleich', () => {
    unser('beispiel', pfad('a.dat'))
    const unsere = JSON.parse(unser('json', pfad('a.dat')))
    assert.deepStrictEqual(neutral(lesen('a.dat')), unsere)
  })
  pruefe('prismarine-nbt schreibt unsere Datei Byte für Byte gleich', () => {
    assert.deepStrictEqual(nbt.writeUncompressed(lesen('a.dat')), fs.readFileSync(pfad('a.dat')))
  })

  const fremd = serverDatei(spielerServer, {
    zahlen: { type: 'list', value: { type: 'list', value: [{ type: 'short', value: [1, -2] }, { type: 'end', value: [] }] } },
    gleitend: { type: 'list', value: { type: 'float', value: [0.25, -0] } },
    doppelt: { type: 'double', value: -1e-300 },
    bytes: { type: 'byteArray', value: [-128, 0, 127] },
    ints: { type: 'intArray', value: [-2147483648, 2147483647] },
    tief: { type: 'compound', value: { a: { type: 'compound', value: { b: { type: 'compound', value: {} } } } } },
    text: str('Grüße ½ € 中文 \uFFFF')
  })
  fs.writeFileSync(pfad('b.dat'), nbt.writeUncompressed(fremd))

  pruefe('die Datei von prismarine-nbt lesen wir gleich', () => {
    assert.deepStrictEqual(JSON.parse(unser('json', pfad('b.dat'))), neutral(lesen('b.dat')))
  })
  pruefe('wir schreiben die Datei von prismarine-nbt Byte für Byte gleich', () => {
    unser('zurueck', pfad('b.dat'), pfad('b2.dat'))
    assert.deepStrictEqual(fs.readFileSync(pfad('b2.dat')), fs.readFileSync(pfad('b.dat')))
  })

  pruefe('zusammengeführte Liste: unsere zwei vorn, die des Spielers dahinter', () => {
    unser('server', pfad('b.dat'), pfad('c.dat'))
    const c = lesen('c.dat')
    assert.equal(c.name, 'Spieler')
    assert.deepStrictEqual(Object.keys(c.value), Object.keys(fremd.value))
    assert.equal(c.value.servers.value.type, 'compound')
    const liste = c.value.servers.value.value
    assert.deepStrictEqual(liste, [...unsereEintraege(), ...spielerServer])
    assert.deepStrictEqual(Object.keys(liste[0]), ['name', 'ip', 'hidden', 'icon'])
    for (const k of Object.keys(fremd.value)) {
      const [neu, alt] = [c.value[k], fremd.value[k]]
      if (k !== 'servers') assert.deepStrictEqual(tag(neu.type, neu.value), tag(alt.type, alt.value), k)
    }
  })

  pruefe('neue Datei ohne Vorlage', () => {
    unser('server', '-', pfad('d.dat'))
    const d = lesen('d.dat')
    assert.equal(d.name, '')
    assert.deepStrictEqual(Object.keys(d.value), ['servers'])
    assert.deepStrictEqual(d.value.servers.value.value, unsereEintraege())
  })

  pruefe('vorhandener Eintrag in anderer Schreibweise wird nicht verdoppelt', () => {
    const vorhanden = [{ name: str('Alt'), ip: str(' VILM-Tronk.de\t') }, ...spielerServer]
    fs.writeFileSync(pfad('e.dat'), nbt.writeUncompressed(serverDatei(vorhanden)))
    unser('server', pfad('e.dat'), pfad('e2.dat'))
    assert.deepStrictEqual(lesen('e2.dat').value.servers.value.value, [unsereEintraege()[1], ...vorhanden])
  })
  console.log(`${pruefungen} Prüfungen bestanden`)
} finally {
  fs.rmSync(ordner, { recursive: true, force: true })
}
