#!/usr/bin/python3
"""Trains the learned postfilter of the built-in decoder and writes its weights.

The network sees each 40 ms window (hop 20 ms, one codec frame) of the decoded
speech as a log power spectrum, together with what the decoder knows of the
frame (coefficients, energy, lags, excitation levels) and, with --classic-input,
the log ratio of the classic postfilter's power spectrum over the same window to
the decoded one, and predicts a gain in [0, 2] for every bin of that window. The decoder applies the gains and adds the
windows back together. The loss is the squared difference of the compressed
magnitudes (|X| ** 0.3) of the filtered speech and of the encoder's conditioned
input, weighed 1 + --added-weight (default 1) where the filtered magnitude is
the larger: what a filter adds is heard more than what it leaves out.

  train_postfilter.py train --data DIR [--steps N] [--out CHECKPOINT]
  train_postfilter.py export CHECKPOINT --weights codec/postfilter_weights.cpp
                      --reference tests/codec/postfilter_reference.inc --data DIR
                      [--header codec/postfilter_weights.h]

DIR holds the examples of qv_postfilter_data: train.bin and dev-*.bin.
tools/train-postfilter runs both steps. Seeds are fixed; runs on the same data
give the same network.
"""

import argparse
import glob
import math
import os
import re
import struct
import sys
import time

import numpy as np
import torch

FRAME = 160          # codec frame, the hop of the windows
WINDOW = 2 * FRAME   # 40 ms
BINS = WINDOW // 2 + 1
HIDDEN = 192  # --hidden
MAX_GAIN = 2.0
COMPRESSION = 0.3
SAMPLE_SCALE = 1.0 / 32768.0  # 16-bit units to +-1
POWER_FLOOR = 1e-8            # keeps the log of silence finite
SEED = 16
USE_SIDE = True  # --no-side: the spectrum alone, to measure what the side features add
USE_CLASSIC = False  # --classic-input: the classic postfilter's spectrum as well
ADDED_WEIGHT = 1.0  # --added-weight: the extra weight of magnitude above the target's


def read_examples(path):
    """The files of one qv_postfilter_data output: (decoded, target, classic, side)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"QVPF":
        sys.exit(f"{path}: not a qv_postfilter_data file")
    version, frame, side_count = struct.unpack_from("<III", data, 4)
    if version != 2 or frame != FRAME:
        sys.exit(f"{path}: version {version}, frame {frame} not understood")
    at, examples = 16, []
    while at < len(data):
        (frames,) = struct.unpack_from("<I", data, at)
        at += 4
        n = frames * FRAME
        decoded = np.frombuffer(data, np.float32, n, at)
        target = np.frombuffer(data, np.float32, n, at + 4 * n)
        classic = np.frombuffer(data, np.float32, n, at + 8 * n)
        side = np.frombuffer(data, np.float32, frames * side_count, at + 12 * n)
        at += 12 * n + 4 * frames * side_count
        examples.append((decoded, target, classic, side.reshape(frames, side_count)))
    return examples, side_count


def analysis_window():
    n = torch.arange(WINDOW, dtype=torch.float64)
    return torch.sqrt(0.5 - 0.5 * torch.cos(2 * math.pi * n / WINDOW)).float()


def spectra(signal):
    """Windows of signal (..., samples) as the decoder forms them: window t ends
    with frame t, the first starts with a frame of zeros. (..., frames, bins)."""
    padded = torch.nn.functional.pad(signal * SAMPLE_SCALE, (FRAME, 0))
    frames = padded.unfold(-1, WINDOW, FRAME)
    return torch.fft.rfft(frames * analysis_window(), dim=-1)


def log_power(spectrum):
    return torch.log(spectrum.real**2 + spectrum.imag**2 + POWER_FLOOR)


def compressed(spectrum):
    return (spectrum.real**2 + spectrum.imag**2 + 1e-12) ** (COMPRESSION / 2)


class PostfilterNet(torch.nn.Module):
    def __init__(self, inputs, mean, deviation, hidden=HIDDEN):
        super().__init__()
        self.register_buffer("mean", mean)
        self.register_buffer("inverse_deviation", 1.0 / deviation)
        self.input_layer = torch.nn.Linear(inputs, hidden)
        self.gru = torch.nn.GRU(hidden, hidden, batch_first=True)
        self.output_layer = torch.nn.Linear(hidden, BINS)

    def forward(self, features, state=None):
        x = (features - self.mean) * self.inverse_deviation
        x = torch.tanh(self.input_layer(x))
        x, state = self.gru(x, state)
        return MAX_GAIN * torch.sigmoid(self.output_layer(x)), state


def features_of(decoded_spectrum, side, classic_spectrum):
    parts = [log_power(decoded_spectrum), side]
    if USE_CLASSIC:
        parts.append(log_power(classic_spectrum) - log_power(decoded_spectrum))
    return torch.cat(parts, dim=-1)


def prepare(examples):
    """Per file: network input, decoded spectrum and compressed target magnitudes."""
    prepared = []
    for decoded, target, classic, side in examples:
        x = spectra(torch.from_numpy(decoded.copy()))
        s = spectra(torch.from_numpy(target.copy()))
        c = spectra(torch.from_numpy(classic.copy())) if USE_CLASSIC else None
        side = torch.from_numpy(side.copy())
        if not USE_SIDE:
            side = torch.zeros(side.shape[0], 0)
        prepared.append((features_of(x, side, c), x, compressed(s)))
    return prepared


def loss_of(gains, x, target_magnitude, mask=None):
    error = compressed(gains * x) - target_magnitude
    # What the filtered speech adds over the target is heard more than what it
    # lacks (the perceptual score weighs it so too): --added-weight more.
    difference = error**2 * (1.0 + ADDED_WEIGHT * (error > 0))
    if mask is None:
        return difference.mean()
    return (difference.mean(-1) * mask).sum() / mask.sum()


def batches(prepared, sequence, batch, generator):
    """Random stretches of sequence frames from the training files, as tensors."""
    lengths = np.array([p[0].shape[0] for p in prepared])
    weights = lengths / lengths.sum()
    while True:
        chosen = generator.choice(len(prepared), size=batch, p=weights)
        f, x, s, m = [], [], [], []
        for i in chosen:
            feats, spectrum, targ = prepared[i]
            n = feats.shape[0]
            start = int(generator.integers(0, max(1, n - sequence + 1)))
            end = min(n, start + sequence)
            pad = sequence - (end - start)
            f.append(torch.nn.functional.pad(feats[start:end], (0, 0, 0, pad)))
            x.append(torch.nn.functional.pad(spectrum[start:end], (0, 0, 0, pad)))
            s.append(torch.nn.functional.pad(targ[start:end], (0, 0, 0, pad)))
            m.append(torch.cat([torch.ones(end - start), torch.zeros(pad)]))
        yield torch.stack(f), torch.stack(x), torch.stack(s), torch.stack(m)


def development_loss(model, prepared):
    total, frames = 0.0, 0
    with torch.no_grad():
        for feats, spectrum, targ in prepared:
            gains, _ = model(feats.unsqueeze(0))
            total += float(loss_of(gains[0], spectrum, targ)) * feats.shape[0]
            frames += feats.shape[0]
    return total / frames


def passthrough_loss(prepared):
    total, frames = 0.0, 0
    for feats, spectrum, targ in prepared:
        total += float(loss_of(torch.ones(1), spectrum, targ)) * feats.shape[0]
        frames += feats.shape[0]
    return total / frames


def train(args):
    torch.manual_seed(args.seed)
    torch.set_num_threads(args.threads)
    generator = np.random.default_rng(args.seed)
    started = time.time()
    if args.resume:
        # A second phase: the saved network (and its input normalisation, and
        # whether it sees the classic output) goes on training with a fresh
        # optimiser and schedule.
        model, saved = load(args.resume)
        model.train()
    examples, side_count = read_examples(os.path.join(args.data, "train.bin"))
    training = prepare(examples)
    development = {}
    for path in sorted(glob.glob(os.path.join(args.data, "dev-*.bin"))):
        name = os.path.basename(path)[4:-4]
        development[name] = prepare(read_examples(path)[0])
    curve = open(args.curve, "a" if args.resume else "w") if args.curve else None

    def report(line):
        print(line, flush=True)
        if curve:
            print(line, file=curve, flush=True)

    frames = sum(p[0].shape[0] for p in training)
    report(f"# {len(training)} training files, {frames * FRAME / 8000:.0f} s; "
           f"development: {', '.join(development)}; inputs: {training[0][0].shape[1]}"
           f"{' (with the classic output)' if USE_CLASSIC else ''}; "
           f"hidden: {model.gru.hidden_size if args.resume else args.hidden}; "
           f"added weight: {ADDED_WEIGHT}")

    if args.resume:
        # The checkpoint's name only: the log goes into committed files.
        report(f"# resumed from step {saved['step']} of {os.path.basename(args.resume)}")
    else:
        everything = torch.cat([p[0] for p in training])
        mean, deviation = everything.mean(0), everything.std(0).clamp_min(1e-3)
        model = PostfilterNet(everything.shape[1], mean, deviation, args.hidden)
        del everything
    optimiser = torch.optim.Adam(model.parameters(), lr=args.learning_rate)
    schedule = torch.optim.lr_scheduler.LambdaLR(
        optimiser, lambda step: 0.5 * (1 + math.cos(math.pi * min(step, args.steps) / args.steps)))

    passthrough = " ".join(f"{passthrough_loss(p):.5f}" for p in development.values())
    report(f"# development loss without a postfilter: {passthrough}")
    report("step minutes train " + " ".join(development))
    best, best_step, running = math.inf, 0, []
    source = batches(training, args.sequence, args.batch, generator)
    for step in range(1, args.steps + 1):
        feats, spectrum, targ, mask = next(source)
        gains, _ = model(feats)
        loss = loss_of(gains, spectrum, targ, mask)
        optimiser.zero_grad()
        loss.backward()
        torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
        optimiser.step()
        schedule.step()
        running.append(float(loss))
        if step % args.report == 0 or step == args.steps:
            model.eval()
            losses = [development_loss(model, p) for p in development.values()]
            model.train()
            report(f"{step} {(time.time() - started) / 60:.1f} {np.mean(running):.5f} " +
                   " ".join(f"{v:.5f}" for v in losses))
            running = []
            if np.mean(losses) < best:
                best, best_step = np.mean(losses), step
                torch.save({"model": model.state_dict(), "inputs": model.mean.shape[0],
                            "hidden": model.gru.hidden_size, "side": side_count,
                            "classic": USE_CLASSIC, "step": step},
                           args.out)
    report(f"# trained in {(time.time() - started) / 60:.1f} min on {args.threads} threads; "
           f"best mean development loss {best:.5f} at step {best_step}")


def load(path):
    global USE_CLASSIC
    saved = torch.load(path)
    USE_CLASSIC = saved.get("classic", False)
    inputs = saved["inputs"]
    model = PostfilterNet(inputs, torch.zeros(inputs), torch.ones(inputs),
                          saved.get("hidden", HIDDEN))
    model.load_state_dict(saved["model"])
    model.eval()
    return model, saved


def closing_spectrum(signal):
    """The window of the closing step: the last frame, then a frame of zeros."""
    tail = np.concatenate([signal[-FRAME:], np.zeros(FRAME, np.float32)])
    return torch.fft.rfft(torch.from_numpy(tail) * SAMPLE_SCALE * analysis_window())


def stream(model, decoded, classic, side):
    """What the decoder's frame-by-frame filter gives for these frames, with the
    closing step that turns the last window out: frames + 1 frames of output,
    the first one frame before the input."""
    window = analysis_window()
    x = spectra(torch.from_numpy(decoded))
    c = spectra(torch.from_numpy(classic))
    with torch.no_grad():
        gains, state = model(features_of(x, torch.from_numpy(side), c).unsqueeze(0))
        # The closing step: a frame of zeros with the last frame's side features.
        tail_spectrum = closing_spectrum(decoded)
        tail_features = features_of(tail_spectrum, torch.from_numpy(side[-1]),
                                    closing_spectrum(classic))
        tail_gains, _ = model(tail_features.view(1, 1, -1), state)
    windows = torch.cat([gains[0] * x, tail_gains[0] * tail_spectrum.unsqueeze(0)])
    pieces = torch.fft.irfft(windows, n=WINDOW, dim=-1) * window / SAMPLE_SCALE
    out = torch.zeros((pieces.shape[0] + 1) * FRAME)
    for t in range(pieces.shape[0]):
        out[t * FRAME:t * FRAME + WINDOW] += pieces[t]
    return out[:pieces.shape[0] * FRAME].numpy()


def c_float(value):
    text = f"{float(value):.9g}"  # enough digits to give the same float back
    return text + ("f" if "." in text or "e" in text else ".0f")


def c_array(name, values, per_line=6):
    flat = np.asarray(values, np.float32).reshape(-1)
    lines = []
    for i in range(0, len(flat), per_line):
        lines.append("    " + " ".join(c_float(v) + "," for v in flat[i:i + per_line]))
    return f"const std::array<float, {len(flat)}> {name} = {{\n" + "\n".join(lines) + "\n};\n"


def export(args):
    model, saved = load(args.checkpoint)
    state = {k: v.detach().numpy() for k, v in model.state_dict().items()}
    gru_input = state["gru.weight_ih_l0"]     # (3 * hidden, hidden): r, z, n
    gru_recurrent = state["gru.weight_hh_l0"]
    curve = open(args.curve).read().strip().splitlines() if args.curve else []
    with open(args.weights, "w") as out:
        out.write("// The learned postfilter's weights. Generated by\n"
                  "// tools/postfilter/train_postfilter.py (run by tools/train-postfilter);\n"
                  "// do not edit. Matrices are stored input by input: the weights from\n"
                  "// input j to every output, then input j + 1.\n")
        out.write(f"// The network of training step {saved['step']} (of the last phase). From the\n"
                  "// run's log (the whole loss curve is tools/postfilter/loss-curve.txt):\n")
        notes = [l for l in curve if l.startswith("#")]
        last = [l for l in curve if l and not l.startswith("#") and not l.startswith("step")][-1:]
        for line in list(dict.fromkeys(notes)) + ["step minutes train losses..."] + last:
            out.write(f"//   {line}\n")
        out.write('#include "codec/postfilter_weights.h"\n\nnamespace qv::codec {\n\n')
        out.write(c_array("FeatureMean", state["mean"]))
        out.write(c_array("FeatureInverseDeviation", state["inverse_deviation"]))
        out.write(c_array("InputLayerWeights", state["input_layer.weight"].T))
        out.write(c_array("InputLayerBias", state["input_layer.bias"]))
        out.write(c_array("GruInputWeights", gru_input.T))
        out.write(c_array("GruInputBias", state["gru.bias_ih_l0"]))
        out.write(c_array("GruRecurrentWeights", gru_recurrent.T))
        out.write(c_array("GruRecurrentBias", state["gru.bias_hh_l0"]))
        out.write(c_array("OutputLayerWeights", state["output_layer.weight"].T))
        out.write(c_array("OutputLayerBias", state["output_layer.bias"]))
        out.write("\n}  // namespace qv::codec\n")

    if args.header:
        # The layer sizes the decoder is built with follow the network's.
        text = open(args.header).read()
        hidden = model.gru.hidden_size
        updated = re.sub(r"(inline constexpr int PostfilterHidden = )\d+;", rf"\g<1>{hidden};", text)
        if updated != text:
            with open(args.header, "w") as out:
                out.write(updated)

    # The reference: a stretch of development speech and what the model makes of it.
    examples, _ = read_examples(sorted(glob.glob(os.path.join(args.data, "dev-*.bin")))[0])
    decoded, _, classic, side = max(examples, key=lambda e: len(e[0]))
    frames = args.reference_frames
    energy = np.convolve((decoded.astype(np.float64)**2).reshape(-1, FRAME).sum(1),
                         np.ones(frames), "valid")
    start = int(np.argmax(energy))  # the loudest stretch
    decoded = decoded[start * FRAME:(start + frames) * FRAME].copy()
    classic = classic[start * FRAME:(start + frames) * FRAME].copy()
    side = side[start:start + frames].copy()
    out_samples = stream(model, decoded, classic, side)
    with open(args.reference, "w") as out:
        out.write("// Generated by tools/postfilter/train_postfilter.py export: a stretch of\n"
                  "// decoded development speech, the classic postfilter's output of it, its\n"
                  "// side features, and the learned postfilter's output for it (one frame\n"
                  "// late, with the closing step).\n")
        out.write(f"constexpr int ReferenceFrames = {frames};\n")
        out.write(c_array("ReferenceDecoded", decoded))
        out.write(c_array("ReferenceClassic", classic))
        out.write(c_array("ReferenceSide", side))
        out.write(c_array("ReferenceOutput", out_samples))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    t = commands.add_parser("train")
    t.add_argument("--data", required=True)
    t.add_argument("--out", default="postfilter.pt")
    t.add_argument("--curve", default=None)
    t.add_argument("--steps", type=int, default=4000)
    t.add_argument("--batch", type=int, default=32)
    t.add_argument("--sequence", type=int, default=100)
    t.add_argument("--learning-rate", type=float, default=2e-3)
    t.add_argument("--report", type=int, default=100)
    t.add_argument("--threads", type=int, default=2)
    t.add_argument("--seed", type=int, default=SEED,
                   help="another start and order of examples, to see how far runs differ")
    t.add_argument("--hidden", type=int, default=HIDDEN,
                   help="units of the dense input layer and the recurrent one (the decoder's "
                        "PostfilterHidden must be set to match)")
    t.add_argument("--resume", default=None, help="a checkpoint to go on training")
    t.add_argument("--no-side", action="store_true",
                   help="the spectrum alone (a comparison; the decoder needs the side features)")
    t.add_argument("--classic-input", action="store_true",
                   help="the classic postfilter's spectrum as an input too (the decoder's "
                        "PostfilterSeesClassic must be set to match)")
    t.add_argument("--added-weight", type=float, default=1.0,
                   help="extra weight of the error where the filtered magnitude exceeds "
                        "the target's")
    e = commands.add_parser("export")
    e.add_argument("checkpoint")
    e.add_argument("--data", required=True)
    e.add_argument("--weights", required=True)
    e.add_argument("--reference", required=True)
    e.add_argument("--curve", default=None)
    e.add_argument("--header", default=None,
                   help="codec/postfilter_weights.h, whose PostfilterHidden is set to the "
                        "network's")
    e.add_argument("--reference-frames", type=int, default=12)
    args = parser.parse_args()
    torch.set_num_threads(4)
    global USE_SIDE, USE_CLASSIC, ADDED_WEIGHT
    USE_SIDE = not getattr(args, "no_side", False)
    ADDED_WEIGHT = getattr(args, "added_weight", ADDED_WEIGHT)
    USE_CLASSIC = getattr(args, "classic_input", False)
    train(args) if args.command == "train" else export(args)


if __name__ == "__main__":
    main()
