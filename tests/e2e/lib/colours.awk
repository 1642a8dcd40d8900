# Reads an ImageMagick histogram ("count: (r,g,b) ...") and prints the per cent of the
# pixels whose colour falls in the range named by -v colour. The ranges are wide on
# purpose: fog, lighting and texture vary with the Mesa that draws them.
function in_range(r, g, b) {
    if (colour == "sky")      return r >= 205 && g >= 205 && b >= 240 && b - r >= 10 && r - g <= 10 && g - r <= 10
    if (colour == "red_sky")  return r >= 190 && g <= 40 && b <= 40
    if (colour == "land")     return g >= r + 10 && g >= b + 10 && g >= 50
    if (colour == "lava")     return r >= g + 18 && r >= b + 30 && g >= 30
    if (colour == "face")     return r >= g + 10 && r >= b + 20
    if (colour == "dark")     return r <= 70 && g <= 70 && b <= 70
    if (colour == "white")    return r >= 200 && g >= 200 && b >= 200
    if (colour == "black")    return r <= 20 && g <= 20 && b <= 20
    print "unknown colour range " colour > "/dev/stderr"
    exit 2
}
{
    count = $1 + 0
    split($2, c, /[(),]/)
    total += count
    if (in_range(c[2] + 0, c[3] + 0, c[4] + 0)) hits += count
}
END { printf "%d\n", total ? 100 * hits / total : 0 }
