#!/bin/sh
# Draws the application icon, a calendar page with a car on its road, in the
# sixteen classic colours at 32x32 pixels; writes dovek.png and, for the
# Windows resources, dovek.ico, and the other sizes of the desktop's icon
# theme, dovek-SIZE.png: enlarged pixel by pixel, so that the drawing stays
# sharp, and made smaller with smoothing. Needs ImageMagick's convert.
set -eu
cd "$(dirname "$0")"
convert -size 32x32 xc:none +antialias \
  -fill white -stroke black -draw "rectangle 1,3 24,26" \
  -fill navy -stroke black -draw "rectangle 1,3 24,9" \
  -fill silver -stroke black -draw "rectangle 5,1 7,5" -draw "rectangle 17,1 19,5" \
  -stroke none -fill gray \
  -draw "rectangle 4,12 6,13" -draw "rectangle 9,12 11,13" -draw "rectangle 14,12 16,13" \
  -draw "rectangle 19,12 21,13" \
  -draw "rectangle 4,16 6,17" -draw "rectangle 9,16 11,17" -draw "rectangle 14,16 16,17" \
  -draw "rectangle 4,20 6,21" -draw "rectangle 9,20 11,21" \
  -fill none -stroke red -draw "ellipse 15,12.5 4,2.5 0,360" \
  -stroke none -fill gray -draw "polygon 8,31 31,31 31,25 20,25" \
  -fill yellow -draw "rectangle 22,29 25,29" -draw "rectangle 28,29 31,29" \
  -fill maroon -draw "rectangle 14,19 23,21" \
  -fill red -draw "rectangle 12,22 29,26" -draw "rectangle 15,18 22,22" \
  -fill aqua -draw "rectangle 16,19 18,21" -draw "rectangle 20,19 21,21" \
  -fill black -draw "rectangle 14,26 17,28" -draw "rectangle 24,26 27,28" \
  -fill silver -draw "point 15,27" -draw "point 25,27" \
  -fill yellow -draw "point 29,23" \
  PNG32:dovek.png
convert dovek.png -define icon:auto-resize=32,16 dovek.ico
for size in 48 64 128 256; do
  convert dovek.png -filter point -resize "${size}x${size}" -strip "PNG32:dovek-$size.png"
done
convert dovek.png -resize 16x16 -strip PNG32:dovek-16.png
