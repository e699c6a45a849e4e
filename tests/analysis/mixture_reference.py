#!/usr/bin/python3
"""Reference figures for the mixture fit, worked out apart from the program.

Makes a seeded data set of 400 contents drawn from two lognormal populations, fits a mixture of
k = 1, 2 and 3 normal populations to y = ln x by its own EM (equal weights, nothing censored),
from many starts, run to tight convergence, and writes

  tests/fixtures/mixture/equal_weights_rows.csv       one content per line, 17 significant digits
  tests/fixtures/mixture/equal_weights_reference.csv  name,value lines: per k the log-likelihood,
                                                      the BIC and every component (share,
                                                      location, sigma, and the median, mean,
                                                      CV and sigma of lg x) in rising location;
                                                      for k = 2 the threshold and the share of
                                                      each population on its wrong side

A second data set, 300 length-weighted rows of which 36 are censored (33 read as "<0.3", three
at 0 or below), is fitted for k = 1 and 2 by an EM with the truncated moments of the censored
rows, the weights scaled to sum to n, and written as

  tests/fixtures/mixture/censored_rows.csv       content,weight,limit (limit 0: measured)
  tests/fixtures/mixture/censored_reference.csv  the same name,value lines

Two populations have one maximum, reached from every start. Three have many (a narrow third
population on any small cluster of rows), so k3 is only the best of these starts, a local
maximum, among those whose populations are no narrower than a hundredth of the SD of y.

The log-likelihood is that of y = ln x: the sum over rows of ln sum_j p_j phi((y - m_j) / s_j) / s_j.
The density of x itself would add -sum ln x to it (the 1/x of the change of variable); that sum
is written too, as sum_ln_x, so either form can be read off the file. BIC = -2 LL + (3k - 1) ln n.

Run once with the system python and Debian's numpy; the tests only read the files it leaves.
"""

import math
import os
import sys

import numpy as np

SEED = 20251231
N = 400
# The truth the rows are drawn from: (share, median, sigma of ln x).
TRUTH = [(0.65, 0.8, 0.45), (0.35, 6.0, 0.40)]


def draw(rng):
    shares = np.array([t[0] for t in TRUTH])
    which = rng.choice(len(TRUTH), size=N, p=shares)
    mu = np.log(np.array([t[1] for t in TRUTH]))[which]
    sigma = np.array([t[2] for t in TRUTH])[which]
    x = np.exp(mu + sigma * rng.standard_normal(N))
    # The file holds 17 significant digits, which give back the same doubles; fit what is read.
    return np.array([float("%.17g" % v) for v in x])


def log_density(y, p, m, s):
    """Per row and component: ln p_j + ln of the normal density of y."""
    z = (y[:, None] - m[None, :]) / s[None, :]
    return np.log(p)[None, :] - 0.5 * z * z - np.log(s)[None, :] - 0.5 * math.log(2.0 * math.pi)


def log_likelihood(y, p, m, s):
    a = log_density(y, p, m, s)
    top = a.max(axis=1)
    return float(np.sum(top + np.log(np.exp(a - top[:, None]).sum(axis=1))))


def em(y, p, m, s, tolerance, max_iterations):
    """EM until no parameter moves by more than the tolerance. None when a population dies or
    grows narrower than a hundredth of the SD of y (the likelihood has no bound there)."""
    for _ in range(max_iterations):
        a = log_density(y, p, m, s)
        top = a.max(axis=1)
        r = np.exp(a - top[:, None])
        r /= r.sum(axis=1)[:, None]
        nk = r.sum(axis=0)
        if np.any(nk < 1.0):
            return None
        p1 = nk / len(y)
        m1 = (r * y[:, None]).sum(axis=0) / nk
        s1 = np.sqrt((r * (y[:, None] - m1[None, :]) ** 2).sum(axis=0) / nk)
        if np.any(s1 < 0.01 * y.std()):
            return None
        step = np.max(np.abs(np.concatenate([p1 - p, m1 - m, s1 - s])))
        p, m, s = p1, m1, s1
        if step < tolerance:
            break
    else:
        print("EM stopped at its limit, step %g" % step, file=sys.stderr)
    order = np.argsort(m)
    return log_likelihood(y, p, m, s), p[order], m[order], s[order]


def starts(y, k, rng):
    """Quantile starts (the sorted rows cut into k equal parts) and random ones, some narrow."""
    ys = np.sort(y)
    parts = np.array_split(ys, k)
    yield (np.full(k, 1.0 / k), np.array([q.mean() for q in parts]),
           np.array([max(q.std(), 0.05) for q in parts]))
    for _ in range(100):
        m = rng.choice(y, size=k, replace=False)
        s = np.full(k, y.std()) * rng.uniform(0.02, 1.0, size=k)
        p = rng.dirichlet(np.ones(k))
        yield p, m, s


def fit(y, k, rng):
    """The best of the starts: each run to 1e-8, the best then to 1e-13."""
    if k == 1:
        m = np.array([y.mean()])
        s = np.array([y.std()])
        p = np.array([1.0])
        return log_likelihood(y, p, m, s), p, m, s, 1, 1
    results = []
    for p0, m0, s0 in starts(y, k, rng):
        r = em(y, p0, m0, s0, 1e-8, 20000)
        if r is not None:
            results.append(r)
    best = max(results, key=lambda r: r[0])
    at_best = sum(1 for r in results if abs(r[0] - best[0]) <= 1e-7 * abs(best[0]))
    best = em(y, best[1], best[2], best[3], 1e-13, 1000000)
    return best + (at_best, len(results))


def normal_cdf(z):
    return 0.5 * math.erfc(-z / math.sqrt(2.0))


def threshold(p, m, s):
    """Where the two weighted densities of y are equal, by bisection between the locations (not
    by the closed form the program uses)."""
    def gap(v):
        return float(log_density(np.array([v]), p, m, s)[0, 0]
                     - log_density(np.array([v]), p, m, s)[0, 1])
    low, high = float(m[0]), float(m[1])
    assert gap(low) > 0.0 > gap(high)
    for _ in range(200):
        mid = 0.5 * (low + high)
        if gap(mid) > 0.0:
            low = mid
        else:
            high = mid
    t = 0.5 * (low + high)
    return math.exp(t), 1.0 - normal_cdf((t - m[0]) / s[0]), normal_cdf((t - m[1]) / s[1])


# The second data set: 300 length-weighted rows, those below 0.3 read as "<0.3" (censored
# there), and three more at 0 or below, which the logarithmic axis censors below the smallest
# positive content (0.3 here, since no measured content lies below the limit).
CENSORED_SEED = 20260101
CENSORED_N = 300
CENSORED_TRUTH = [(0.75, 0.5, 0.6), (0.25, 4.0, 0.5)]
LIMIT = 0.3


def draw_censored(rng):
    shares = np.array([t[0] for t in CENSORED_TRUTH])
    which = rng.choice(len(CENSORED_TRUTH), size=CENSORED_N, p=shares)
    mu = np.log(np.array([t[1] for t in CENSORED_TRUTH]))[which]
    sigma = np.array([t[2] for t in CENSORED_TRUTH])[which]
    x = np.exp(mu + sigma * rng.standard_normal(CENSORED_N))
    w = rng.uniform(0.3, 2.5, size=CENSORED_N)
    x = np.array([float("%.17g" % v) for v in x])
    w = np.array([float("%.17g" % v) for v in w])
    limit = np.where(x < LIMIT, LIMIT, 0.0)
    x[limit > 0] = LIMIT
    x[[10, 20, 30]] = [0.0, 0.0, -1.0]
    limit[[10, 20, 30]] = 0.0
    return x, w, limit


erfc = np.frompyfunc(math.erfc, 1, 1)


def log_cdf(z):
    return np.log(0.5 * erfc(-z / math.sqrt(2.0)).astype(float))


def censored_terms(y, cens, p, m, s):
    """Per row and component: ln p_j plus the log-density of y, or for a censored row the log of
    the probability below its limit c (y holds c)."""
    z = (y[:, None] - m[None, :]) / s[None, :]
    dens = np.log(p)[None, :] - 0.5 * z * z - np.log(s)[None, :] - 0.5 * math.log(2.0 * math.pi)
    below = np.log(p)[None, :] + log_cdf(z)
    return np.where(cens[:, None], below, dens)


def censored_log_likelihood(y, cens, w, p, m, s):
    a = censored_terms(y, cens, p, m, s)
    top = a.max(axis=1)
    return float(np.sum(w * (top + np.log(np.exp(a - top[:, None]).sum(axis=1)))))


def censored_em(y, cens, w, p, m, s, tolerance, max_iterations):
    """EM with the moments of the normal truncated above the limit for the censored rows."""
    n = w.sum()
    for _ in range(max_iterations):
        a = censored_terms(y, cens, p, m, s)
        top = a.max(axis=1)
        r = np.exp(a - top[:, None])
        r /= r.sum(axis=1)[:, None]
        r *= w[:, None]
        alpha = (y[:, None] - m[None, :]) / s[None, :]
        pdf = np.exp(-0.5 * alpha * alpha) / math.sqrt(2.0 * math.pi)
        lam = pdf / np.exp(log_cdf(alpha))
        # E[y] and Var[y] of each row under each component: the row itself when measured.
        ey = np.where(cens[:, None], m[None, :] - s[None, :] * lam, y[:, None])
        vy = np.where(cens[:, None], s[None, :] ** 2 * (1.0 - alpha * lam - lam * lam), 0.0)
        nk = r.sum(axis=0)
        if np.any(nk < 1.0):
            return None
        p1 = nk / n
        m1 = (r * ey).sum(axis=0) / nk
        s1 = np.sqrt((r * (vy + (ey - m1[None, :]) ** 2)).sum(axis=0) / nk)
        step = np.max(np.abs(np.concatenate([p1 - p, m1 - m, s1 - s])))
        p, m, s = p1, m1, s1
        if step < tolerance:
            break
    else:
        print("censored EM stopped at its limit, step %g" % step, file=sys.stderr)
    order = np.argsort(m)
    return censored_log_likelihood(y, cens, w, p, m, s), p[order], m[order], s[order]


def censored_reference(out):
    rng = np.random.default_rng(CENSORED_SEED)
    x, w, limit = draw_censored(rng)
    with open(os.path.join(out, "censored_rows.csv"), "w") as f:
        f.write("content,weight,limit\n")
        for i in range(CENSORED_N):
            f.write("%.17g,%.17g,%.17g\n" % (x[i], w[i], limit[i]))
    cens = (limit > 0) | (x <= 0)
    smallest = min(float(x[x > 0].min()), float(limit[limit > 0].min()))
    y = np.where(limit > 0, np.log(np.where(limit > 0, limit, 1.0)),
                 np.log(np.where(x > 0, x, smallest)))
    ws = w * CENSORED_N / w.sum()  # weights scaled to sum to n
    lines = ["# name,value: censored, weighted EM of ln x by tests/analysis/mixture_reference.py",
             "# log_likelihood is of y = ln x: densities of the measured rows, probabilities below",
             "# the limit of the censored ones, each term times its weight scaled to sum to n",
             "n,%d" % CENSORED_N, "censored,%d" % int(cens.sum())]
    for k in (1, 2):
        ys = np.sort(y)
        parts = np.array_split(ys, k)
        candidates = [(np.full(k, 1.0 / k), np.array([q.mean() for q in parts]),
                       np.array([max(q.std(), 0.1) for q in parts]))]
        for _ in range(20):
            candidates.append((rng.dirichlet(np.ones(k)), rng.choice(y, size=k, replace=False),
                               np.full(k, y.std()) * rng.uniform(0.2, 1.0, size=k)))
        results = [r for r in (censored_em(y, cens, ws, p0, m0, s0, 1e-8, 20000)
                               for p0, m0, s0 in candidates) if r is not None]
        best = max(results, key=lambda r: r[0])
        at_best = sum(1 for r in results if abs(r[0] - best[0]) <= 1e-7 * abs(best[0]))
        ll, p, m, s = censored_em(y, cens, ws, best[1], best[2], best[3], 1e-13, 1000000)
        bic = -2.0 * ll + (3 * k - 1) * math.log(CENSORED_N)
        print("censored k=%d LL=%.12f BIC=%.12f starts at best %d of %d"
              % (k, ll, bic, at_best, len(results)), file=sys.stderr)
        lines.append("k%d.log_likelihood,%.17g" % (k, ll))
        lines.append("k%d.bic,%.17g" % (k, bic))
        for j in range(k):
            print("   share %.10f location %.10f sigma %.10f" % (p[j], m[j], s[j]),
                  file=sys.stderr)
            c = "k%d.c%d." % (k, j)
            lines.append(c + "share,%.17g" % p[j])
            lines.append(c + "location,%.17g" % m[j])
            lines.append(c + "sigma,%.17g" % s[j])
    with open(os.path.join(out, "censored_reference.csv"), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, "..", "fixtures", "mixture")
    os.makedirs(out, exist_ok=True)
    rng = np.random.default_rng(SEED)
    x = draw(rng)
    y = np.log(x)
    with open(os.path.join(out, "equal_weights_rows.csv"), "w") as f:
        for v in x:
            f.write("%.17g\n" % v)
    lines = ["# name,value: EM of ln x by tests/analysis/mixture_reference.py (numpy %s)"
             % np.__version__,
             "# log_likelihood is of the density of y = ln x; subtract sum_ln_x for that of x",
             "n,%d" % N, "sum_ln_x,%.17g" % float(y.sum())]
    for k in (1, 2, 3):
        ll, p, m, s, at_best, converged = fit(y, k, rng)
        bic = -2.0 * ll + (3 * k - 1) * math.log(N)
        print("k=%d LL=%.12f BIC=%.12f starts at best %d of %d" % (k, ll, bic, at_best, converged),
              file=sys.stderr)
        lines.append("k%d.log_likelihood,%.17g" % (k, ll))
        lines.append("k%d.bic,%.17g" % (k, bic))
        for j in range(k):
            print("   share %.10f location %.10f sigma %.10f" % (p[j], m[j], s[j]),
                  file=sys.stderr)
            c = "k%d.c%d." % (k, j)
            lines.append(c + "share,%.17g" % p[j])
            lines.append(c + "location,%.17g" % m[j])
            lines.append(c + "sigma,%.17g" % s[j])
            # The figures of the tables: median, mean and CV of the lognormal, sigma of lg x.
            lines.append(c + "median,%.17g" % math.exp(m[j]))
            lines.append(c + "mean,%.17g" % math.exp(m[j] + 0.5 * s[j] ** 2))
            lines.append(c + "cv,%.17g" % math.sqrt(math.expm1(s[j] ** 2)))
            lines.append(c + "sigma_lg,%.17g" % (s[j] / math.log(10.0)))
        if k == 2:
            t, lower_above, upper_below = threshold(p, m, s)
            print("   threshold %.10f, wrong sides %.10f %.10f" % (t, lower_above, upper_below),
                  file=sys.stderr)
            lines.append("k2.threshold,%.17g" % t)
            lines.append("k2.lower_above,%.17g" % lower_above)
            lines.append("k2.upper_below,%.17g" % upper_below)
    with open(os.path.join(out, "equal_weights_reference.csv"), "w") as f:
        f.write("\n".join(lines) + "\n")
    censored_reference(out)


if __name__ == "__main__":
    main()
