#!/usr/bin/env python3
"""Fits the win-draw-loss model that UCI_ShowWDL reports from Vorn's own
self-play positions (EPD lines with ce, the search score for the side to
move, and gr, the game's result for it; .epd or .epd.xz):

    win(s, m)  = 1 / (1 + exp((a(m) - s) / b(m)))
    loss(s, m) = 1 / (1 + exp((a(m) + s) / b(m)))
    draw       = 1 - win - loss

for a score s in centipawns and the material m on the board (pawns 1,
knights and bishops 3, rooks 5, queens 9, both sides), with a and b
quadratic in t = min(m, 78) / 58. The positions are counted into bins of
(score, material) first, so the fit runs over a few thousand bins by plain
gradient descent with the standard library alone. Prints the six numbers
for Source/shell/wdl_model.h.

    python3 tools/training/fit_wdl.py FILE.epd[.xz] [...]
"""
import lzma
import math
import sys

VALUES = {'p': 1, 'n': 3, 'b': 3, 'r': 5, 'q': 9}
SCORE_STEP = 20
SCORE_LIMIT = 1500


def lines_of(path):
    opener = lzma.open if path.endswith('.xz') else open
    with opener(path, 'rt', errors='replace') as f:
        for line in f:
            yield line


def count_bins(paths):
    bins = {}
    n = 0
    for path in paths:
        for line in lines_of(path):
            ce_at = line.find(' ce ')
            gr_at = line.find(' gr ')
            if ce_at < 0 or gr_at < 0:
                continue
            try:
                score = int(line[ce_at + 4:line.index(';', ce_at)])
                result = float(line[gr_at + 4:line.index(';', gr_at)])
            except ValueError:
                continue
            if abs(score) > SCORE_LIMIT:
                continue
            board = line.split(' ', 1)[0]
            material = sum(VALUES.get(c.lower(), 0) for c in board if c.isalpha())
            key = (round(score / SCORE_STEP) * SCORE_STEP, min(material, 78))
            w, d, l = bins.get(key, (0, 0, 0))
            if result == 1.0:
                w += 1
            elif result == 0.0:
                l += 1
            else:
                d += 1
            bins[key] = (w, d, l)
            n += 1
    return bins, n


def model(p, s, m):
    t = m / 58.0
    a = p[0] + p[1] * t + p[2] * t * t
    b = max(p[3] + p[4] * t + p[5] * t * t, 1.0)
    win = 1 / (1 + math.exp(max(-50, min(50, (a - s) / b))))
    loss = 1 / (1 + math.exp(max(-50, min(50, (a + s) / b))))
    return win, max(1e-9, 1 - win - loss), loss


def nll(p, bins):
    total = 0.0
    for (s, m), (w, d, l) in bins.items():
        pw, pd, pl = model(p, s, m)
        total -= w * math.log(max(pw, 1e-9)) + d * math.log(pd) + l * math.log(max(pl, 1e-9))
    return total


def fit(bins, n):
    p = [200.0, 0.0, 0.0, 80.0, 0.0, 0.0]
    scale = [50.0, 50.0, 50.0, 20.0, 20.0, 20.0]
    best = nll(p, bins)
    # Coordinate search with shrinking steps: six smooth parameters.
    for _ in range(400):
        improved = False
        for i in range(6):
            for sign in (1, -1):
                q = list(p)
                q[i] += sign * scale[i]
                v = nll(q, bins)
                if v < best:
                    p, best, improved = q, v, True
        if not improved:
            scale = [x / 2 for x in scale]
            if max(scale) < 0.05:
                break
    return p, best / n


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip())
        sys.exit(2)
    bins, n = count_bins(sys.argv[1:])
    p, loss = fit(bins, n)
    print(f'{n} positions in {len(bins)} bins, mean log loss {loss:.4f}')
    print('a: %.2f %+.2f t %+.2f t^2' % (p[0], p[1], p[2]))
    print('b: %.2f %+.2f t %+.2f t^2' % (p[3], p[4], p[5]))
    for m in (10, 30, 58, 78):
        row = []
        for s in (0, 50, 100, 200, 400):
            w, d, l = model(p, s, m)
            row.append(f'{s:+4d}: {w * 1000:4.0f} {d * 1000:4.0f} {l * 1000:4.0f}')
        print(f'material {m:2d}  ' + '  '.join(row))


if __name__ == '__main__':
    main()
