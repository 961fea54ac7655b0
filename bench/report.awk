# The program's three reports for the output of `LC_ALL=C sort -s -k3` (or `sort -m -s
# -k3`) over generated data files: the list, the totals and the maxima, as code page 852
# bytes, without titles. Lines are "LOKI LIVI NAME" with one blank before the name
# (bench/gen_data.py), so the city is the rest of the line after the second number,
# separator blank included, carriage return dropped: the program's city.
#
# A stable sort keeps equal names in file order, then reading order; the program lists
# them the other way round (a record goes before the equal ones already in the list).
# So each run of equal names is printed backwards. The maxima only report the city, so
# their order inside a run does not matter.
{
    sub(/\r$/, "")
    name = substr($0, length($1) + length($2) + 2)
    if (n > 0 && name != last) flush()
    last = name
    line[++n] = name ": " $1 " / " $2
    loki += $1
    livi += $2
    if ($1 + 0 > lokiMax) { lokiMax = $1 + 0; lokiCity = name }
    if ($2 + 0 > liviMax) { liviMax = $2 + 0; liviCity = name }
    records++
}
function flush(   i) {
    for (i = n; i >= 1; i--) print line[i]
    n = 0
}
END {
    flush()
    if (records == 0) exit
    printf "Loki mellett: %.0f\n", loki
    printf "Liverpool mellett: %.0f\n", livi
    # %.0f: mawk's %d stops at 2147483647; sums stay exact in a double up to 2^53.
    printf "Loki mellett szavaz\242k sz\240ma:%d, a szavaz\240s helye:%s\n", lokiMax, lokiCity
    printf "Liverpool mellett szavaz\242k sz\240ma:%d, a szavaz\240s helye:%s\n", liviMax, liviCity
}
