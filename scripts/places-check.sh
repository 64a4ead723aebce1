#!/usr/bin/env bash
# Keeps two lists of docs/ARCHITECTURE.md true to the code, and the copy's
# names in one place.
#
# 1. "Pump points" and "Where the stop flag is read": every call of the
#    view's ProcessMessages in src/core, and every read of the run's stop
#    flag (FStop) in the run controller and the downloaders, carries a
#    marker on its line, "// pump: <place>" or "// stop: <place>"; the
#    places of the markers are exactly the places that begin the items of
#    the section ("- `Place`: ..." or "- `Place` / `Other`, ...").  So a
#    new pump or stop read fails here until it is marked and listed.
# 2. The names of a copy's files and folders are spelled in
#    src/core/fs/CopyLayout.* only (the help texts and the window's labels,
#    which show them to the user, aside).
#
#   scripts/places-check.sh
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
failed=0
fail() {
    echo "places-check: $*" >&2
    failed=1
}

# The places that begin the items of a section of the architecture notes.
listed() {
    perl -ne '
        BEGIN { $in = 0 }
        if (/^#+ /) { $in = ($_ =~ /^### \Q'"$1"'\E\s*$/) ? 1 : 0; next }
        next unless $in && /^- ((?:`[^`]+`)(?: \/ `[^`]+`)*)[:,]/;
        print "$_\n" for ($1 =~ /`([^`]+)`/g);
    ' docs/ARCHITECTURE.md | sort -u
}

# The places of the markers of a kind ("pump", "stop") in the files.
marked() {
    local kind=$1
    shift
    perl -ne 'print "$1\n" while m{// \Q'"$kind"'\E: (\S+)}g' "$@" | sort -u
}

compare() {
    local kind=$1 section=$2
    shift 2
    local code docs
    code=$(marked "$kind" "$@")
    docs=$(listed "$section")
    [ -n "$docs" ] || fail "the section \"$section\" of docs/ARCHITECTURE.md lists no place"
    while read -r place; do
        [ -z "$place" ] || fail "$kind: $place is marked in the code but not listed under \"$section\""
    done < <(comm -23 <(echo "$code") <(echo "$docs"))
    while read -r place; do
        [ -z "$place" ] || fail "$kind: $place is listed under \"$section\" but marked nowhere in the code"
    done < <(comm -13 <(echo "$code") <(echo "$docs"))
}

mapfile -t core < <(git ls-files 'src/core/*.cpp' 'src/core/*.h')
mapfile -t stopFiles < <(git ls-files 'src/core/run/*.cpp' 'src/core/net/Downloader.cpp')

# Every pump of the run: a call of ProcessMessages (its declaration aside).
while IFS= read -r hit; do
    fail "a pump without a marker (// pump: <place>): $hit"
done < <(grep -n 'ProcessMessages()' "${core[@]}" | grep -v 'virtual void ProcessMessages()' | grep -v '// pump: ' || true)

# Every read of the stop flag: what is left of a line once the assignments
# to it, its hand-over to a downloader and its initialisation are taken out.
while IFS= read -r hit; do
    fail "a read of the stop flag without a marker (// stop: <place>): $hit"
done < <(perl -ne '
    next if m{^\s*//};
    my $code = $_;
    $code =~ s{//.*}{};
    $code =~ s{\bFStop\s*=(?!=)}{}g;
    $code =~ s{\(FStop,}{(}g;
    $code =~ s{\bFStop\(stopFlag\)}{}g;
    print "$ARGV:$.: $_" if $code =~ /\bFStop\b/ && !m{// stop: };
    close ARGV if eof;
' "${stopFiles[@]}")

compare pump "Pump points" "${core[@]}"
compare stop "Where the stop flag is read" "${stopFiles[@]}"

# The copy's names, spelled outside the layout unit (comments aside).
mapfile -t sources < <(git ls-files 'src/*.cpp' 'src/*.h' 'src/*.js' | grep -v -e '^src/core/fs/CopyLayout\.' \
    -e '^src/cli/Usage\.cpp$' -e '^src/gui/forms/MainForm\.\(cpp\|h\)$' -e '^src/core/search/resources/')
while IFS= read -r hit; do
    fail "a name of the copy spelled outside src/core/fs/CopyLayout.*: $hit"
done < <(perl -ne '
    next if m{^\s*(//|\*|#include)};
    my $code = $_;
    $code =~ s{//.*}{};
    print "$ARGV:$.: $_" if $code =~ m{"images|images/|→|\.html"|index\.html|\.kelvo32|\.part"|search/|main\.css|favicon\.ico|\.js"};
    close ARGV if eof;
' "${sources[@]}")

if [ "$failed" -ne 0 ]; then
    echo "places-check: mark the place in the code and list it in docs/ARCHITECTURE.md (or ask fs/CopyLayout.h for the name)" >&2
    exit 1
fi
echo "places-check: $(marked pump "${core[@]}" | wc -l) pump points and $(marked stop "${stopFiles[@]}" | wc -l) stop reads as the notes list them; the copy's names in one place"
