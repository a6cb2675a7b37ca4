// prismarine-nbt doing the same read + write of a servers.dat; prints microseconds per round.
// Usage: node prismarine.js <servers.dat> [sekunden]
'use strict'
const fs = require('node:fs')
const nbt = require('prismarine-nbt')

const daten = fs.readFileSync(process.argv[2])
const sekunden = Number(process.argv[3] || 3)

const runde = () => nbt.writeUncompressed(nbt.parseUncompressed(daten))
if (!runde().equals(daten)) throw new Error('prismarine-nbt schreibt die Datei anders zurück')

// Warm up the JIT, then time as many rounds as fit.
for (let i = 0; i < 200; i++) runde()
let runden = 0
const cpuStart = process.cpuUsage()
const start = process.hrtime.bigint()
const ende = start + BigInt(Math.round(sekunden * 1e9))
let jetzt = start
while (jetzt < ende) {
  for (let i = 0; i < 20; i++) runde()
  runden += 20
  jetzt = process.hrtime.bigint()
}
const cpu = process.cpuUsage(cpuStart)
const us = Number(jetzt - start) / 1000 / runden
// CPU time of the whole process (the collector's threads included): steadier on a busy machine.
const cpuUs = (cpu.user + cpu.system) / runden
console.log(JSON.stringify({ runden, mikrosekunden: us, cpu_mikrosekunden: cpuUs, bytes: daten.length }))
