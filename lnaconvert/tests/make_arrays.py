"""Writes NumPy test inputs for lnaconvert with NumPy itself, and the LNA
bytes each should become, worked out here by brute force: every value's byte
is the b in 0..255 whose exp(-(b + 0.5) / 24) is nearest to it in the log
domain (0 and below: 255).

    make_arrays.py FOLDER
"""
import sys

import numpy as np

out = sys.argv[1]
rng = np.random.default_rng(7)
frames, classes = 37, 23
# Probabilities of frames, and a few values that test the edges: 0, 1,
# byte centres and values just either side of the edges between the bins,
# exp(-k / 24).
x = rng.dirichlet(np.full(classes, 0.3), size=frames)
centres = np.exp(-(np.arange(256) + 0.5) / 24)
edges = np.exp(-np.arange(257) / 24)
special = [
    [0.0, 1.0],
    [centres[0], centres[254], centres[255], 1e-30],
    [edges[4] * (1 + 1e-6), edges[101] * (1 - 1e-6)],
    [edges[4] * (1 - 1e-6)],
    [edges[41] * (1 + 1e-6), edges[41] * (1 - 1e-6), edges[255] * (1 + 1e-6), edges[255] * (1 - 1e-6)],
]
for f, values in enumerate(special):  # the rest of each frame shares what is left of 1
    x[f, :] = (1 - sum(values)) / (classes - len(values))
    x[f, : len(values)] = values
x = x.astype(np.float32)  # float64 arrays hold the same values widened


def lna(arrays):
    records = bytearray()
    for a in arrays:
        with np.errstate(divide="ignore"):
            logs = np.log(a.astype(np.float64))
        b = np.abs(logs[:, :, None] - np.log(centres)[None, None, :]).argmin(axis=2)
        b[a <= 0] = 255
        for f in range(a.shape[0]):
            records.append(0x80 if f == a.shape[0] - 1 else 0)
            records += bytes(b[f].astype(np.uint8))
    return bytes(records)


second = x[::-1][:20].copy()
third = x[5:9].copy()
for dtype in ["<f4", ">f4", "<f8", ">f8"]:
    name = ("le_" if dtype[0] == "<" else "be_") + dtype[1:]
    np.save(f"{out}/{name}_c.npy", x.astype(dtype))
    np.save(f"{out}/{name}_fortran.npy", np.asfortranarray(x.astype(dtype)))
np.save(f"{out}/batch_of_one.npy", x[None, :, :])
np.savez(f"{out}/three.npz", first=x, second=second.astype(">f8"), third=np.asfortranarray(third))
np.savez_compressed(f"{out}/three_compressed.npz", first=x, second=second, third=third)
with open(f"{out}/appended.npy", "wb") as f:  # numpy.save twice on one open file
    np.save(f, x)
    np.save(f, second)
with open(f"{out}/one.lna", "wb") as f:
    f.write(lna([x]))
with open(f"{out}/three.lna", "wb") as f:
    f.write(lna([x, second, third]))
with open(f"{out}/two.lna", "wb") as f:
    f.write(lna([x, second]))
# The same values as log-probabilities and as logits (a softmax of them
# gives the probabilities back, up to rounding: the rows are away from the
# edges).
y = rng.dirichlet(np.full(classes, 0.5), size=frames)
np.save(f"{out}/probabilities.npy", y)
np.save(f"{out}/log.npy", np.log(y).astype(np.float32))
np.save(f"{out}/logits.npy", (np.log(y) + rng.normal(size=(frames, 1)) * 3).astype(np.float64))
# Refused arrays.
np.save(f"{out}/int64.npy", np.arange(12, dtype=np.int64).reshape(3, 4))
np.save(f"{out}/float16.npy", np.ones((3, 4), dtype=np.float16))
np.save(f"{out}/vector.npy", np.ones(40, dtype=np.float32))
np.save(f"{out}/batch.npy", np.ones((2, 5, 4), dtype=np.float32))
np.save(f"{out}/no_frames.npy", np.ones((0, 40), dtype=np.float32))
np.save(f"{out}/structured.npy", np.zeros(3, dtype=[("a", "<f4"), ("b", "<f4")]))
bad = x.copy()
bad[1, 2] = -0.5
np.save(f"{out}/negative.npy", bad)
np.save(f"{out}/wide.npy", np.full((2, 401), 1 / 401, dtype=np.float32))
