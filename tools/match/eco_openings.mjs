#!/usr/bin/env node
// Opening lines for acceptance matches from a source Vorn's self-play
// never drew from: the ECO file of Debian's scid package (apt-get install
// scid). Each ECO line of at least PLIES plies is played out with
// chessops; a sample of them is searched by the engine and kept when the
// search calls it balanced. One line of coordinate moves per opening, as
// match.js --openings reads it, each played with both colours there.
//
//   node eco_openings.mjs --engine ../../build/vorn --lines 100 --plies 8 \
//        --depth 10 --margin 60 --seed 1 --out eco-openings.txt \
//        [--eco /usr/share/scid/data/scid.eco]
import { spawn } from 'child_process';
import fs from 'fs';
import { Chess } from 'chessops/chess';
import { parseSan } from 'chessops/san';
import { makeUci } from 'chessops/util';

const a = { engine: '../../build/vorn', eco: '/usr/share/scid/data/scid.eco', lines: 100, plies: 8, depth: 10,
            margin: 60, seed: 1, out: 'eco-openings.txt' };
for (let i = 2; i < process.argv.length; i++) a[process.argv[i].replace(/^--/, '')] = process.argv[++i];
for (const k of ['lines', 'plies', 'depth', 'margin', 'seed']) a[k] = parseInt(a[k], 10);

// The ECO entries: code, quoted name, then SAN moves up to '*', an entry
// possibly running over several lines.
function ecoLines(text) {
  const out = [];
  const body = text.split('\n').filter((l) => !l.startsWith('#')).join(' ');
  const re = /([A-E]\d\d[a-z]?\d?)\s+"[^"]*"\s+([^*]*)\*/g;
  for (let m; (m = re.exec(body));) {
    const pos = Chess.default();
    const moves = [];
    let ok = true;
    for (const word of m[2].trim().split(/\s+/)) {
      const san = word.replace(/^\d+\.+/, '');
      if (!san) continue;
      const move = parseSan(pos, san);
      if (!move) { ok = false; break; }
      // Castling in the standard form every engine reads (e1g1, not the
      // king taking its rook as chessops writes it).
      let uci = makeUci(move);
      const piece = pos.board.get(move.from);
      if (piece && piece.role === 'king' && /^e[18][ah][18]$/.test(uci)) uci = uci.slice(0, 2) + (uci[2] === 'h' ? 'g' : 'c') + uci[3];
      moves.push(uci);
      pos.play(move);
    }
    if (ok && moves.length >= a.plies) out.push(moves.join(' '));
  }
  return [...new Set(out)];
}

// A repeatable shuffle (the seed picks the sample).
function shuffle(list, seed) {
  let s = seed >>> 0;
  for (let i = list.length - 1; i > 0; i--) {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    const j = s % (i + 1);
    [list[i], list[j]] = [list[j], list[i]];
  }
  return list;
}

function engine(path) {
  const proc = spawn(path, [], { stdio: ['pipe', 'pipe', 'ignore'] });
  let buf = '', waiting = null, score = null;
  proc.stdout.on('data', (d) => {
    buf += d.toString();
    let n;
    while ((n = buf.indexOf('\n')) >= 0) {
      const line = buf.slice(0, n);
      buf = buf.slice(n + 1);
      const m = line.match(/ score (cp|mate) (-?\d+)/);
      if (m) score = m[1] === 'cp' ? parseInt(m[2], 10) : 100000;
      if (line.startsWith('bestmove') && waiting) { const w = waiting; waiting = null; w(score); }
    }
  });
  return {
    score(moves, depth) {
      score = null;
      return new Promise((resolve) => {
        waiting = resolve;
        proc.stdin.write(`position startpos moves ${moves}\ngo depth ${depth}\n`);
      });
    },
    quit() { proc.stdin.write('quit\n'); },
  };
}

const candidates = shuffle(ecoLines(fs.readFileSync(a.eco, 'utf8')), a.seed);
const e = engine(a.engine);
const kept = [];
for (const line of candidates) {
  if (kept.length >= a.lines) break;
  const s = await e.score(line, a.depth);
  if (s !== null && Math.abs(s) <= a.margin) kept.push(line);
}
e.quit();
fs.writeFileSync(a.out, kept.join('\n') + '\n');
console.log(`${candidates.length} ECO lines of ${a.plies} plies or more, ${kept.length} balanced kept in ${a.out}`);
