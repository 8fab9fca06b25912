# Default framework of variant B: one module per line, installed at start-up
# (unless -n is given) and by the console command "f".
