#!/usr/bin/env bash
# Times quelto-pack against gpg and tar|bzip2 on one generated bid.
#
#   bench/compare-quelto-pack.sh [--size MB] [--pairs N] [--work DIR]
#
# Generates a bid of about MB megabytes (default 200): about half incompressible data
# (scans, archives) and half text-like data (documents, spreadsheets exported as text),
# spread over a few dozen files in nested folders. Then, on the same files, in one run:
#   quelto-pack seal / open                      (2048-bit tender key)
#   tar | gpg --encrypt (RSA 2048 recipient, --compress-algo bzip2 -z 9) / gpg --decrypt | tar
#   tar | bzip2 -9 / bzip2 -d | tar
# Each step reports wall time, CPU time (user + system of all its processes and threads) and
# peak memory (largest resident set of any one process of the step, from GNU time). quelto-pack
# runs twice each way: on every core (the default) and with --threads 1 (the one-thread stages).
# Sealing and gpg encrypting, then opening and gpg decrypting, run in turn N times (default 3)
# and the ratio is taken pair by pair, so that the machine's drift during the run moves both
# sides of a ratio alike; the median pair is the figure. The floor line is what no sealing
# that compresses with the bzip2 library can beat on this machine's cores: the CPU time of
# bzip2 -9 on the same bytes, spread over every core, against gpg's median encrypting time
# (sealing's check adds its own expansion on top, which is cheaper than bzip2 -d's).
# Every restored tree is compared with the original.
# The machine is shared: run it once, not in a loop.
set -euo pipefail

size_mb=200
pairs=3
work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size_mb="$2"; shift ;;
    --pairs) pairs="$2"; shift ;;
    --work) work="$2"; shift ;;
    *) echo "usage: $0 [--size MB] [--pairs N] [--work DIR]" >&2; exit 2 ;;
  esac
  shift
done

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
qp=${QUELTO_PACK:-$root/build/quelto-pack}
[ -x "$qp" ] || { echo "build quelto-pack first ($qp)" >&2; exit 1; }
for tool in gpg bzip2 tar /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

work=${work:-$(mktemp -d "${TMPDIR:-/tmp}/quelto-bench-XXXXXX")}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
bid="$work/bid"

echo "generating a bid of about ${size_mb} MB in $bid" >&2
python3 - "$bid" "$size_mb" <<'PY'
import os, random, sys
root, total = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
rng = random.Random(20261216)
words = ("penawaran harga satuan pekerjaan jumlah volume dokumen teknis administrasi "
         "spesifikasi barang jasa kontrak pelaksanaan jadwal jaminan perusahaan tender "
         "lampiran rincian biaya pajak total subtotal nomor tanggal lokasi").split()
folders = ["administrasi", "administrasi/legalitas", "administrasi/keuangan", "teknis",
           "teknis/gambar", "teknis/metode/kerja", "harga", "harga/rincian", "lampiran/scan"]
files = 36
half = total // 2
for i in range(files):
    folder = os.path.join(root, folders[i % len(folders)])
    os.makedirs(folder, exist_ok=True)
    share = (half // (files // 2))
    if i % 2 == 0:
        # incompressible: a scanned document or a compressed archive
        with open(os.path.join(folder, f"scan-{i:02d}.pdf"), "wb") as f:
            f.write(os.urandom(share))
    else:
        # text-like: numbered lines of words and figures
        lines, written = [], 0
        while written < share:
            line = f"{written:>10} " + " ".join(rng.choice(words) for _ in range(9)) + \
                   f" Rp {rng.randint(1000, 99999999):,}\n"
            lines.append(line)
            written += len(line)
            if len(lines) >= 4096:
                with open(os.path.join(folder, f"dokumen-{i:02d}.txt"), "a") as f:
                    f.writelines(lines)
                lines = []
        with open(os.path.join(folder, f"dokumen-{i:02d}.txt"), "a") as f:
            f.writelines(lines)
PY
du -sm "$bid" >&2

export GNUPGHOME="$work/gnupg"
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key "Tender Bench <bench@example.invalid>" rsa2048 encr never 2>/dev/null
"$qp" keygen --quiet --bits 2048 --public-out "$work/pub.txt" --private-out "$work/priv.txt"

# measure NAME COMMAND...: prints "NAME wall_seconds cpu_seconds peak_MB" and keeps the wall
# and CPU seconds in $wall and $cpu
measure() {
  local name=$1; shift
  sync
  /usr/bin/time -f "%e %M %U %S" -o "$work/time.txt" "$@"
  read -r secs kb user sys <"$work/time.txt"
  wall=$secs
  cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')
  printf "%-24s %8.2f s %8.2f s %6d MB\n" "$name" "$secs" "$cpu" "$((kb / 1024))"
}

# median VALUES...: the middle value (the mean of the two middle ones for an even count)
median() {
  printf "%s\n" "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

seal_gpg() {
  rm -f bid.rhs bid.tar.gpg
  measure "quelto-pack seal" "$qp" seal --quiet --key pub.txt --out bid.rhs "Dokumen=$bid"
  local ours=$wall
  measure "gpg encrypt" bash -c "tar cf - -C '$work' bid | gpg --batch --quiet --trust-model always \
    -r bench@example.invalid --compress-algo bzip2 -z 9 --encrypt -o bid.tar.gpg"
  seal_ratios+=("$(awk -v a="$ours" -v b="$wall" 'BEGIN { print a / b }')")
  gpg_walls+=("$wall")
}

open_gpg() {
  rm -rf opened gpg-out
  measure "quelto-pack open" "$qp" open --quiet --key priv.txt --out opened bid.rhs
  local ours=$wall
  measure "gpg decrypt" bash -c "mkdir -p gpg-out && gpg --batch --quiet --decrypt bid.tar.gpg | tar xf - -C gpg-out"
  open_ratios+=("$(awk -v a="$ours" -v b="$wall" 'BEGIN { print a / b }')")
}

cd "$work"
seal_ratios=() open_ratios=() gpg_walls=()
echo "step                       wall time     CPU time  peak memory"
for _ in $(seq "$pairs"); do seal_gpg; done
for _ in $(seq "$pairs"); do open_gpg; done
measure "quelto-pack seal -t 1" "$qp" seal --quiet --threads 1 --key pub.txt --out bid1.rhs "Dokumen=$bid"
measure "quelto-pack open -t 1" "$qp" open --quiet --threads 1 --key priv.txt --out opened1 bid1.rhs
measure "tar | bzip2 -9" bash -c "tar cf - -C '$work' bid | bzip2 -9 > bid.tar.bz2"
compress_cpu=$cpu
measure "bzip2 -d | tar" bash -c "mkdir -p bz-out && bzip2 -dc bid.tar.bz2 | tar xf - -C bz-out"

cores=$(nproc)
echo "seal against gpg, pair by pair: ${seal_ratios[*]}; median $(median "${seal_ratios[@]}")"
echo "open against gpg, pair by pair: ${open_ratios[*]}; median $(median "${open_ratios[@]}")"
awk -v c="$compress_cpu" -v n="$cores" -v g="$(median "${gpg_walls[@]}")" \
  'BEGIN { printf "floor of sealing'"'"'s compression on %d cores: %.1f s / %d / %.1f s = %.2f of gpg\n", n, c, n, g, c / n / g }'
diff -r "$bid" opened/Dokumen/bid >/dev/null && echo "quelto-pack restored the bid exactly"
diff -r "$bid" opened1/Dokumen/bid >/dev/null && echo "quelto-pack --threads 1 restored the bid exactly"
diff -r "$bid" gpg-out/bid >/dev/null && echo "gpg restored the bid exactly"
diff -r "$bid" bz-out/bid >/dev/null && echo "bzip2 restored the bid exactly"
ls -l bid.rhs bid.tar.gpg bid.tar.bz2 | awk '{ printf "%-14s %6d MB\n", $9, $5 / 1048576 }'
