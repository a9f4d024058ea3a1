* kelvo example song: track names, copyright, signatures
äy:Melody
äy:Chords
äy:Bass
íò:(C) 2026 the kelvo authors, free to use
îè:4/4
í≤:C
