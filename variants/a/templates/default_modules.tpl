# Default framework of variant A: one module per line, installed at start-up
# (unless -n is given) and by the console command "f". An install takes every
# module offline and online again, so energies, extremes, demands and logs
# restart at an install.
#
# Families by handle range (docs/design.md, "The default framework"):
#   0x0400-0x0466  demand          0x0500-0x055A  energy
#   0x0580-0x05C3  minima          0x0600-0x067F, 0x0900-0x091A  maxima
#   0x0800-0x0825  data logs       0x0880-0x088B  waveform recorders
#   0x0980-0x0991  interval timers 0x0A00-0x0A14  one-shot timers
#   0x0A80-0x0AAB  counters        0x0B00-0x0B31  logic (AND/OR)
#   0x0D00-0x0D1D  external numbers 0x1180-0x119F  external switches
#   0x1200-0x1219  external pulses 0x1280-0x12B2  pulse merges
#   0x1500-0x154F  arithmetic      0x1680-0x1693  Modbus maps
#   0x1980-0x198D  DNP points      0x1A80-0x1A82  DNP ports
#   0x1900-0x1912  converts        0x1B00-0x1B10  relative setpoints
#   0x1C00-0x1C1D  feedbacks       0x1D00-0x1D2B  screens
#   0x1E80-0x1EA3  snapshots       and the fixed and power-quality objects.
#
# Resets: everything that accumulates (energies, extremes, counters, bins,
# evaluation counts) resets on the master reset 28322 (0x6EA2, "Nrm Master
# Rset", which passes "Master Reset" outside test mode); the demand peaks on
# "Peak Dmd Rset" as well.
#
# Demand (Sliding Window Demand): block demand over 15 minutes ("Dmd") and
# sliding demand over three 5-minute sub-intervals ("SDm") of the Power
# Meter's values, the same of the MU Power Meter's, and one-minute rolling
# demand of the three totals. Instances 15 to 17 are the average kW, kVAR and
# kVA (the IEC 61850 MSTA node reads them). Each restarts at a master reset.
M400 C80 L{Vln a Dmd} SR{900,1,70,End of Sub-Interval} I{5800,608f,0,6ea2} OL{1=Vln a Dmd,2=Vln a Prd}
M401 C80 L{Vln b Dmd} SR{900,1,70,End of Sub-Interval} I{5801,608f,0,6ea2} OL{1=Vln b Dmd,2=Vln b Prd}
M402 C80 L{Vln c Dmd} SR{900,1,70,End of Sub-Interval} I{5802,608f,0,6ea2} OL{1=Vln c Dmd,2=Vln c Prd}
M403 C80 L{Vln avg Dmd} SR{900,1,70,End of Sub-Interval} I{5803,608f,0,6ea2} OL{1=Vln avg Dmd,2=Vln avg Prd}
M404 C80 L{Vll ab Dmd} SR{900,1,70,End of Sub-Interval} I{5804,608f,0,6ea2} OL{1=Vll ab Dmd,2=Vll ab Prd}
M405 C80 L{Vll bc Dmd} SR{900,1,70,End of Sub-Interval} I{5805,608f,0,6ea2} OL{1=Vll bc Dmd,2=Vll bc Prd}
M406 C80 L{Vll ca Dmd} SR{900,1,70,End of Sub-Interval} I{5806,608f,0,6ea2} OL{1=Vll ca Dmd,2=Vll ca Prd}
M407 C80 L{Vll avg Dmd} SR{900,1,70,End of Sub-Interval} I{5807,608f,0,6ea2} OL{1=Vll avg Dmd,2=Vll avg Prd}
M408 C80 L{I a Dmd} SR{900,1,70,End of Sub-Interval} I{5808,608f,0,6ea2} OL{1=I a Dmd,2=I a Prd}
M409 C80 L{I b Dmd} SR{900,1,70,End of Sub-Interval} I{5809,608f,0,6ea2} OL{1=I b Dmd,2=I b Prd}
M40a C80 L{I c Dmd} SR{900,1,70,End of Sub-Interval} I{580a,608f,0,6ea2} OL{1=I c Dmd,2=I c Prd}
M40b C80 L{I avg Dmd} SR{900,1,70,End of Sub-Interval} I{580b,608f,0,6ea2} OL{1=I avg Dmd,2=I avg Prd}
M40c C80 L{V unbal Dmd} SR{900,1,70,End of Sub-Interval} I{5824,608f,0,6ea2} OL{1=V unbal Dmd,2=V unbal Prd}
M40d C80 L{I unbal Dmd} SR{900,1,70,End of Sub-Interval} I{5825,608f,0,6ea2} OL{1=I unbal Dmd,2=I unbal Prd}
M40e C80 L{kW tot Dmd} SR{900,1,70,End of Sub-Interval} I{580f,608f,0,6ea2} OL{1=kW tot Dmd,2=kW tot Prd}
M40f C80 L{kVAR tot Dmd} SR{900,1,70,End of Sub-Interval} I{5813,608f,0,6ea2} OL{1=kVAR tot Dmd,2=kVAR tot Prd}
M410 C80 L{kVA tot Dmd} SR{900,1,70,End of Sub-Interval} I{5817,608f,0,6ea2} OL{1=kVA tot Dmd,2=kVA tot Prd}
M411 C80 L{kW a Dmd} SR{900,1,70,End of Sub-Interval} I{580c,608f,0,6ea2} OL{1=kW a Dmd,2=kW a Prd}
M412 C80 L{kW b Dmd} SR{900,1,70,End of Sub-Interval} I{580d,608f,0,6ea2} OL{1=kW b Dmd,2=kW b Prd}
M413 C80 L{kW c Dmd} SR{900,1,70,End of Sub-Interval} I{580e,608f,0,6ea2} OL{1=kW c Dmd,2=kW c Prd}
M414 C80 L{kVAR a Dmd} SR{900,1,70,End of Sub-Interval} I{5810,608f,0,6ea2} OL{1=kVAR a Dmd,2=kVAR a Prd}
M415 C80 L{kVAR b Dmd} SR{900,1,70,End of Sub-Interval} I{5811,608f,0,6ea2} OL{1=kVAR b Dmd,2=kVAR b Prd}
M416 C80 L{kVAR c Dmd} SR{900,1,70,End of Sub-Interval} I{5812,608f,0,6ea2} OL{1=kVAR c Dmd,2=kVAR c Prd}
M417 C80 L{kVA a Dmd} SR{900,1,70,End of Sub-Interval} I{5814,608f,0,6ea2} OL{1=kVA a Dmd,2=kVA a Prd}
M418 C80 L{kVA b Dmd} SR{900,1,70,End of Sub-Interval} I{5815,608f,0,6ea2} OL{1=kVA b Dmd,2=kVA b Prd}
M419 C80 L{kVA c Dmd} SR{900,1,70,End of Sub-Interval} I{5816,608f,0,6ea2} OL{1=kVA c Dmd,2=kVA c Prd}
M41a C80 L{Vln a SDm} SR{300,3,70,End of Sub-Interval} I{5800,608f,0,6ea2} OL{1=Vln a SDm,2=Vln a SPr}
M41b C80 L{Vln b SDm} SR{300,3,70,End of Sub-Interval} I{5801,608f,0,6ea2} OL{1=Vln b SDm,2=Vln b SPr}
M41c C80 L{Vln c SDm} SR{300,3,70,End of Sub-Interval} I{5802,608f,0,6ea2} OL{1=Vln c SDm,2=Vln c SPr}
M41d C80 L{Vln avg SDm} SR{300,3,70,End of Sub-Interval} I{5803,608f,0,6ea2} OL{1=Vln avg SDm,2=Vln avg SPr}
M41e C80 L{Vll ab SDm} SR{300,3,70,End of Sub-Interval} I{5804,608f,0,6ea2} OL{1=Vll ab SDm,2=Vll ab SPr}
M41f C80 L{Vll bc SDm} SR{300,3,70,End of Sub-Interval} I{5805,608f,0,6ea2} OL{1=Vll bc SDm,2=Vll bc SPr}
M420 C80 L{Vll ca SDm} SR{300,3,70,End of Sub-Interval} I{5806,608f,0,6ea2} OL{1=Vll ca SDm,2=Vll ca SPr}
M421 C80 L{Vll avg SDm} SR{300,3,70,End of Sub-Interval} I{5807,608f,0,6ea2} OL{1=Vll avg SDm,2=Vll avg SPr}
M422 C80 L{I a SDm} SR{300,3,70,End of Sub-Interval} I{5808,608f,0,6ea2} OL{1=I a SDm,2=I a SPr}
M423 C80 L{I b SDm} SR{300,3,70,End of Sub-Interval} I{5809,608f,0,6ea2} OL{1=I b SDm,2=I b SPr}
M424 C80 L{I c SDm} SR{300,3,70,End of Sub-Interval} I{580a,608f,0,6ea2} OL{1=I c SDm,2=I c SPr}
M425 C80 L{I avg SDm} SR{300,3,70,End of Sub-Interval} I{580b,608f,0,6ea2} OL{1=I avg SDm,2=I avg SPr}
M426 C80 L{V unbal SDm} SR{300,3,70,End of Sub-Interval} I{5824,608f,0,6ea2} OL{1=V unbal SDm,2=V unbal SPr}
M427 C80 L{I unbal SDm} SR{300,3,70,End of Sub-Interval} I{5825,608f,0,6ea2} OL{1=I unbal SDm,2=I unbal SPr}
M428 C80 L{kW tot SDm} SR{300,3,70,End of Sub-Interval} I{580f,608f,0,6ea2} OL{1=kW tot SDm,2=kW tot SPr}
M429 C80 L{kVAR tot SDm} SR{300,3,70,End of Sub-Interval} I{5813,608f,0,6ea2} OL{1=kVAR tot SDm,2=kVAR tot SPr}
M42a C80 L{kVA tot SDm} SR{300,3,70,End of Sub-Interval} I{5817,608f,0,6ea2} OL{1=kVA tot SDm,2=kVA tot SPr}
M42b C80 L{kW a SDm} SR{300,3,70,End of Sub-Interval} I{580c,608f,0,6ea2} OL{1=kW a SDm,2=kW a SPr}
M42c C80 L{kW b SDm} SR{300,3,70,End of Sub-Interval} I{580d,608f,0,6ea2} OL{1=kW b SDm,2=kW b SPr}
M42d C80 L{kW c SDm} SR{300,3,70,End of Sub-Interval} I{580e,608f,0,6ea2} OL{1=kW c SDm,2=kW c SPr}
M42e C80 L{kVAR a SDm} SR{300,3,70,End of Sub-Interval} I{5810,608f,0,6ea2} OL{1=kVAR a SDm,2=kVAR a SPr}
M42f C80 L{kVAR b SDm} SR{300,3,70,End of Sub-Interval} I{5811,608f,0,6ea2} OL{1=kVAR b SDm,2=kVAR b SPr}
M430 C80 L{kVAR c SDm} SR{300,3,70,End of Sub-Interval} I{5812,608f,0,6ea2} OL{1=kVAR c SDm,2=kVAR c SPr}
M431 C80 L{kVA a SDm} SR{300,3,70,End of Sub-Interval} I{5814,608f,0,6ea2} OL{1=kVA a SDm,2=kVA a SPr}
M432 C80 L{kVA b SDm} SR{300,3,70,End of Sub-Interval} I{5815,608f,0,6ea2} OL{1=kVA b SDm,2=kVA b SPr}
M433 C80 L{kVA c SDm} SR{300,3,70,End of Sub-Interval} I{5816,608f,0,6ea2} OL{1=kVA c SDm,2=kVA c SPr}
M434 C80 L{MU Vln a Dmd} SR{900,1,70,End of Sub-Interval} I{5b23,608f,0,6ea2} OL{1=MU Vln a Dmd,2=MU Vln a Prd}
M435 C80 L{MU Vln b Dmd} SR{900,1,70,End of Sub-Interval} I{5b24,608f,0,6ea2} OL{1=MU Vln b Dmd,2=MU Vln b Prd}
M436 C80 L{MU Vln c Dmd} SR{900,1,70,End of Sub-Interval} I{5b25,608f,0,6ea2} OL{1=MU Vln c Dmd,2=MU Vln c Prd}
M437 C80 L{MU Vln avg Dmd} SR{900,1,70,End of Sub-Interval} I{5b26,608f,0,6ea2} OL{1=MU Vln avg Dmd,2=MU Vln avg Prd}
M438 C80 L{MU Vll ab Dmd} SR{900,1,70,End of Sub-Interval} I{5b27,608f,0,6ea2} OL{1=MU Vll ab Dmd,2=MU Vll ab Prd}
M439 C80 L{MU Vll bc Dmd} SR{900,1,70,End of Sub-Interval} I{5b28,608f,0,6ea2} OL{1=MU Vll bc Dmd,2=MU Vll bc Prd}
M43a C80 L{MU Vll ca Dmd} SR{900,1,70,End of Sub-Interval} I{5b29,608f,0,6ea2} OL{1=MU Vll ca Dmd,2=MU Vll ca Prd}
M43b C80 L{MU Vll avg Dmd} SR{900,1,70,End of Sub-Interval} I{5b2a,608f,0,6ea2} OL{1=MU Vll avg Dmd,2=MU Vll avg Prd}
M43c C80 L{MU I a Dmd} SR{900,1,70,End of Sub-Interval} I{5b2b,608f,0,6ea2} OL{1=MU I a Dmd,2=MU I a Prd}
M43d C80 L{MU I b Dmd} SR{900,1,70,End of Sub-Interval} I{5b2c,608f,0,6ea2} OL{1=MU I b Dmd,2=MU I b Prd}
M43e C80 L{MU I c Dmd} SR{900,1,70,End of Sub-Interval} I{5b2d,608f,0,6ea2} OL{1=MU I c Dmd,2=MU I c Prd}
M43f C80 L{MU I avg Dmd} SR{900,1,70,End of Sub-Interval} I{5b2e,608f,0,6ea2} OL{1=MU I avg Dmd,2=MU I avg Prd}
M440 C80 L{MU kW a Dmd} SR{900,1,70,End of Sub-Interval} I{5b2f,608f,0,6ea2} OL{1=MU kW a Dmd,2=MU kW a Prd}
M441 C80 L{MU kW b Dmd} SR{900,1,70,End of Sub-Interval} I{5b30,608f,0,6ea2} OL{1=MU kW b Dmd,2=MU kW b Prd}
M442 C80 L{MU kW c Dmd} SR{900,1,70,End of Sub-Interval} I{5b31,608f,0,6ea2} OL{1=MU kW c Dmd,2=MU kW c Prd}
M443 C80 L{MU kW tot Dmd} SR{900,1,70,End of Sub-Interval} I{5b32,608f,0,6ea2} OL{1=MU kW tot Dmd,2=MU kW tot Prd}
M444 C80 L{MU kVAR a Dmd} SR{900,1,70,End of Sub-Interval} I{5b33,608f,0,6ea2} OL{1=MU kVAR a Dmd,2=MU kVAR a Prd}
M445 C80 L{MU kVAR b Dmd} SR{900,1,70,End of Sub-Interval} I{5b34,608f,0,6ea2} OL{1=MU kVAR b Dmd,2=MU kVAR b Prd}
M446 C80 L{MU kVAR c Dmd} SR{900,1,70,End of Sub-Interval} I{5b35,608f,0,6ea2} OL{1=MU kVAR c Dmd,2=MU kVAR c Prd}
M447 C80 L{MU kVAR tot Dmd} SR{900,1,70,End of Sub-Interval} I{5b36,608f,0,6ea2} OL{1=MU kVAR tot Dmd,2=MU kVAR tot Prd}
M448 C80 L{MU kVA a Dmd} SR{900,1,70,End of Sub-Interval} I{5b37,608f,0,6ea2} OL{1=MU kVA a Dmd,2=MU kVA a Prd}
M449 C80 L{MU kVA b Dmd} SR{900,1,70,End of Sub-Interval} I{5b38,608f,0,6ea2} OL{1=MU kVA b Dmd,2=MU kVA b Prd}
M44a C80 L{MU kVA c Dmd} SR{900,1,70,End of Sub-Interval} I{5b39,608f,0,6ea2} OL{1=MU kVA c Dmd,2=MU kVA c Prd}
M44b C80 L{MU kVA tot Dmd} SR{900,1,70,End of Sub-Interval} I{5b3a,608f,0,6ea2} OL{1=MU kVA tot Dmd,2=MU kVA tot Prd}
M44c C80 L{MU Vln a SDm} SR{300,3,70,End of Sub-Interval} I{5b23,608f,0,6ea2} OL{1=MU Vln a SDm,2=MU Vln a SPr}
M44d C80 L{MU Vln b SDm} SR{300,3,70,End of Sub-Interval} I{5b24,608f,0,6ea2} OL{1=MU Vln b SDm,2=MU Vln b SPr}
M44e C80 L{MU Vln c SDm} SR{300,3,70,End of Sub-Interval} I{5b25,608f,0,6ea2} OL{1=MU Vln c SDm,2=MU Vln c SPr}
M44f C80 L{MU Vln avg SDm} SR{300,3,70,End of Sub-Interval} I{5b26,608f,0,6ea2} OL{1=MU Vln avg SDm,2=MU Vln avg SPr}
M450 C80 L{MU Vll ab SDm} SR{300,3,70,End of Sub-Interval} I{5b27,608f,0,6ea2} OL{1=MU Vll ab SDm,2=MU Vll ab SPr}
M451 C80 L{MU Vll bc SDm} SR{300,3,70,End of Sub-Interval} I{5b28,608f,0,6ea2} OL{1=MU Vll bc SDm,2=MU Vll bc SPr}
M452 C80 L{MU Vll ca SDm} SR{300,3,70,End of Sub-Interval} I{5b29,608f,0,6ea2} OL{1=MU Vll ca SDm,2=MU Vll ca SPr}
M453 C80 L{MU Vll avg SDm} SR{300,3,70,End of Sub-Interval} I{5b2a,608f,0,6ea2} OL{1=MU Vll avg SDm,2=MU Vll avg SPr}
M454 C80 L{MU I a SDm} SR{300,3,70,End of Sub-Interval} I{5b2b,608f,0,6ea2} OL{1=MU I a SDm,2=MU I a SPr}
M455 C80 L{MU I b SDm} SR{300,3,70,End of Sub-Interval} I{5b2c,608f,0,6ea2} OL{1=MU I b SDm,2=MU I b SPr}
M456 C80 L{MU I c SDm} SR{300,3,70,End of Sub-Interval} I{5b2d,608f,0,6ea2} OL{1=MU I c SDm,2=MU I c SPr}
M457 C80 L{MU I avg SDm} SR{300,3,70,End of Sub-Interval} I{5b2e,608f,0,6ea2} OL{1=MU I avg SDm,2=MU I avg SPr}
M458 C80 L{MU kW a SDm} SR{300,3,70,End of Sub-Interval} I{5b2f,608f,0,6ea2} OL{1=MU kW a SDm,2=MU kW a SPr}
M459 C80 L{MU kW b SDm} SR{300,3,70,End of Sub-Interval} I{5b30,608f,0,6ea2} OL{1=MU kW b SDm,2=MU kW b SPr}
M45a C80 L{MU kW c SDm} SR{300,3,70,End of Sub-Interval} I{5b31,608f,0,6ea2} OL{1=MU kW c SDm,2=MU kW c SPr}
M45b C80 L{MU kW tot SDm} SR{300,3,70,End of Sub-Interval} I{5b32,608f,0,6ea2} OL{1=MU kW tot SDm,2=MU kW tot SPr}
M45c C80 L{MU kVAR a SDm} SR{300,3,70,End of Sub-Interval} I{5b33,608f,0,6ea2} OL{1=MU kVAR a SDm,2=MU kVAR a SPr}
M45d C80 L{MU kVAR b SDm} SR{300,3,70,End of Sub-Interval} I{5b34,608f,0,6ea2} OL{1=MU kVAR b SDm,2=MU kVAR b SPr}
M45e C80 L{MU kVAR c SDm} SR{300,3,70,End of Sub-Interval} I{5b35,608f,0,6ea2} OL{1=MU kVAR c SDm,2=MU kVAR c SPr}
M45f C80 L{MU kVAR tot SDm} SR{300,3,70,End of Sub-Interval} I{5b36,608f,0,6ea2} OL{1=MU kVAR tot SDm,2=MU kVAR tot SPr}
M460 C80 L{MU kVA a SDm} SR{300,3,70,End of Sub-Interval} I{5b37,608f,0,6ea2} OL{1=MU kVA a SDm,2=MU kVA a SPr}
M461 C80 L{MU kVA b SDm} SR{300,3,70,End of Sub-Interval} I{5b38,608f,0,6ea2} OL{1=MU kVA b SDm,2=MU kVA b SPr}
M462 C80 L{MU kVA c SDm} SR{300,3,70,End of Sub-Interval} I{5b39,608f,0,6ea2} OL{1=MU kVA c SDm,2=MU kVA c SPr}
M463 C80 L{MU kVA tot SDm} SR{300,3,70,End of Sub-Interval} I{5b3a,608f,0,6ea2} OL{1=MU kVA tot SDm,2=MU kVA tot SPr}
M464 C80 L{kW tot 1m Dmd} SR{60,15,70,Every Second} I{580f,608f,0,6ea2} OL{1=kW tot 1m Dmd,2=kW tot 1m Prd}
M465 C80 L{kVAR tot 1m Dmd} SR{60,15,70,Every Second} I{5813,608f,0,6ea2} OL{1=kVAR tot 1m Dmd,2=kVAR tot 1m Prd}
M466 C80 L{kVA tot 1m Dmd} SR{60,15,70,Every Second} I{5817,608f,0,6ea2} OL{1=kVA tot 1m Dmd,2=kVA tot 1m Prd}
#
# Fixed objects. The Factory module's identity: its template (4989) names
# this framework, "TulmA_FAC_V4.1.0.0.1", which the banner shows; the
# read-only items (device type, revision, serial number, default template,
# feature set "A", calibration constants, the MAC address) are consumed
# unwritten; start-up writes its label. The three Power Meters share one
# setup, which factory init leaves online, so their setup items leave the
# factory values in place. The Event Log Controller's line sets no setup: a
# write of its depth, even of the same depth, gives it a new, empty log, and
# an install must not wipe the events logged.
M3 C97 SR{Tulm,VYN_COMPLIANT,,TulmV403,PQ-9999A999-99,9,TulmA_FAC_V4.1.0.0.1,TulmA_V400_FAC_V4.1.0.0.1,1.4,A,1.0,1.0,1.0,1.0,EnterDeviceNamespaceHere,EnterDeviceNameHere,,,,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.000000,1.000000,1.000000,1.000000,1.000000,1.000000,1.000000,1.000000,1.000000,0.072464,0.000833,60Hz,60,000000000000}
M100 C98 SR{9S - 4 Wire Wye/Delta,120,120,5,5,Normal,Normal,Normal,Normal,Normal,Normal,ABC,ABC,Vector Calculation} I{f16,f17,f18,f19,f1a,f1b,0}
M101 C98 I{f16,f17,f18,f19,f1a,f1b,0}
M102 C98 I{f16,f17,f18,f19,f1a,f1b,0}
M1580 C9f L{Clock} SR{0,1362880800,1383444000,1394330400,1414893600,1425780000,1446343200,1457834400,1478397600,1489284000,1509847200,1520733600,1541296800,1552183200,1572746400,1583632800,1604196000,1615687200,1636250400,1647136800,1667700000,1678586400,1699149600,1710036000,1730599200,1741485600,1762048800,1772935200,1793498400,1804989600,1825552800,1836439200,1857002400,1867888800,1888452000,1899338400,1919901600,1930788000,1951351200,1962842400,1983405600,3600,COM3,UTC,Line Freq,Use Flag,No,86400}
Mb80 C93 L{Event Log Ctl} I{0} OL{1=Event Log}
#
# Energy (Integrators, divisor 3600: kW seconds to kWh). Delivered is the
# positive direction of the Power Meter's totals, received the negative one.
# Instances 1, 2, 4, 5, 6, 8 and 34 are kWh and kVARh delivered, received and
# net, and kVAh (the IEC 61850 MMTR node reads them). The revenue energies stop
# in test mode ("NormalMode" of "Tst Mode Invert"), where the test energies
# run instead; the quadrant energies run while their quadrant boolean is on,
# the TOU energies while their rate is active. Interval energies restart at
# each EgyDmd Log record, the loss interval energies at "Loss Intvl Rset",
# the daily and monthly ones after the daily and monthly logs' records (at the
# Clock's new day and new month). Every integrator resets on the master reset.
M500 C86 L{kWh del} SR{3600,Forward,0.001,0} I{580f,608d,6ea2,0,0} OL{1=kWh del}
M501 C86 L{kWh rec} SR{3600,Reverse,0.001,0} I{580f,608d,6ea2,0,0} OL{1=kWh rec}
M502 C86 L{kWh del+rec} SR{3600,Absolute,0,0} I{580f,608d,6ea2,0,0} OL{1=kWh del+rec}
M503 C86 L{kWh net} SR{3600,Net,0,0} I{580f,608d,6ea2,0,0} OL{1=kWh net}
M504 C86 L{kVARh del} SR{3600,Forward,0,0} I{5813,608d,6ea2,0,0} OL{1=kVARh del}
M505 C86 L{kVARh rec} SR{3600,Reverse,0,0} I{5813,608d,6ea2,0,0} OL{1=kVARh rec}
M506 C86 L{kVARh del+rec} SR{3600,Absolute,0,0} I{5813,608d,6ea2,0,0} OL{1=kVARh del+rec}
M507 C86 L{kVARh net} SR{3600,Net,0,0} I{5813,608d,6ea2,0,0} OL{1=kVARh net}
M508 C86 L{kVARh Q1} SR{3600,Absolute,0,0} I{5813,61fb,6ea2,0,0} OL{1=kVARh Q1}
M509 C86 L{kVARh Q2} SR{3600,Absolute,0,0} I{5813,61fc,6ea2,0,0} OL{1=kVARh Q2}
M50a C86 L{kVARh Q3} SR{3600,Absolute,0,0} I{5813,61fd,6ea2,0,0} OL{1=kVARh Q3}
M50b C86 L{kVARh Q4} SR{3600,Absolute,0,0} I{5813,61fe,6ea2,0,0} OL{1=kVARh Q4}
M50c C86 L{kWh del A} SR{3600,Forward,0,0} I{580f,6234,6ea2,0,0} OL{1=kWh del A}
M50d C86 L{kWh rec A} SR{3600,Reverse,0,0} I{580f,6234,6ea2,0,0} OL{1=kWh rec A}
M50e C86 L{kVARh del A} SR{3600,Forward,0,0} I{5813,6234,6ea2,0,0} OL{1=kVARh del A}
M50f C86 L{kVARh rec A} SR{3600,Reverse,0,0} I{5813,6234,6ea2,0,0} OL{1=kVARh rec A}
M510 C86 L{kVAh A} SR{3600,Absolute,0,0} I{5817,6234,6ea2,0,0} OL{1=kVAh A}
M511 C86 L{kWh del B} SR{3600,Forward,0,0} I{580f,623c,6ea2,0,0} OL{1=kWh del B}
M512 C86 L{kWh rec B} SR{3600,Reverse,0,0} I{580f,623c,6ea2,0,0} OL{1=kWh rec B}
M513 C86 L{kVARh del B} SR{3600,Forward,0,0} I{5813,623c,6ea2,0,0} OL{1=kVARh del B}
M514 C86 L{kVARh rec B} SR{3600,Reverse,0,0} I{5813,623c,6ea2,0,0} OL{1=kVARh rec B}
M515 C86 L{kVAh B} SR{3600,Absolute,0,0} I{5817,623c,6ea2,0,0} OL{1=kVAh B}
M516 C86 L{kWh del C} SR{3600,Forward,0,0} I{580f,6244,6ea2,0,0} OL{1=kWh del C}
M517 C86 L{kWh rec C} SR{3600,Reverse,0,0} I{580f,6244,6ea2,0,0} OL{1=kWh rec C}
M518 C86 L{kVARh del C} SR{3600,Forward,0,0} I{5813,6244,6ea2,0,0} OL{1=kVARh del C}
M519 C86 L{kVARh rec C} SR{3600,Reverse,0,0} I{5813,6244,6ea2,0,0} OL{1=kVARh rec C}
M51a C86 L{kVAh C} SR{3600,Absolute,0,0} I{5817,6244,6ea2,0,0} OL{1=kVAh C}
M51b C86 L{kWh del D} SR{3600,Forward,0,0} I{580f,624c,6ea2,0,0} OL{1=kWh del D}
M51c C86 L{kWh rec D} SR{3600,Reverse,0,0} I{580f,624c,6ea2,0,0} OL{1=kWh rec D}
M51d C86 L{kVARh del D} SR{3600,Forward,0,0} I{5813,624c,6ea2,0,0} OL{1=kVARh del D}
M51e C86 L{kVARh rec D} SR{3600,Reverse,0,0} I{5813,624c,6ea2,0,0} OL{1=kVARh rec D}
M51f C86 L{kVAh D} SR{3600,Absolute,0,0} I{5817,624c,6ea2,0,0} OL{1=kVAh D}
M520 C86 L{Ah} SR{3600,Absolute,0,0} I{580b,608d,6ea2,0,0} OL{1=Ah}
M521 C86 L{kVAh} SR{3600,Absolute,0,0} I{5817,608d,6ea2,0,0} OL{1=kVAh}
M522 C86 L{kWh a del} SR{3600,Forward,0,0} I{580c,608d,6ea2,0,0} OL{1=kWh a del}
M523 C86 L{kWh b del} SR{3600,Forward,0,0} I{580d,608d,6ea2,0,0} OL{1=kWh b del}
M524 C86 L{kWh c del} SR{3600,Forward,0,0} I{580e,608d,6ea2,0,0} OL{1=kWh c del}
M525 C86 L{kWh a rec} SR{3600,Reverse,0,0} I{580c,608d,6ea2,0,0} OL{1=kWh a rec}
M526 C86 L{kWh b rec} SR{3600,Reverse,0,0} I{580d,608d,6ea2,0,0} OL{1=kWh b rec}
M527 C86 L{kWh c rec} SR{3600,Reverse,0,0} I{580e,608d,6ea2,0,0} OL{1=kWh c rec}
M528 C86 L{kVARh a del} SR{3600,Forward,0,0} I{5810,608d,6ea2,0,0} OL{1=kVARh a del}
M529 C86 L{kVARh b del} SR{3600,Forward,0,0} I{5811,608d,6ea2,0,0} OL{1=kVARh b del}
M52a C86 L{kVARh c del} SR{3600,Forward,0,0} I{5812,608d,6ea2,0,0} OL{1=kVARh c del}
M52b C86 L{kVARh a rec} SR{3600,Reverse,0,0} I{5810,608d,6ea2,0,0} OL{1=kVARh a rec}
M52c C86 L{kVARh b rec} SR{3600,Reverse,0,0} I{5811,608d,6ea2,0,0} OL{1=kVARh b rec}
M52d C86 L{kVARh c rec} SR{3600,Reverse,0,0} I{5812,608d,6ea2,0,0} OL{1=kVARh c rec}
M52e C86 L{kVAh a} SR{3600,Absolute,0,0} I{5814,608d,6ea2,0,0} OL{1=kVAh a}
M52f C86 L{kVAh b} SR{3600,Absolute,0,0} I{5815,608d,6ea2,0,0} OL{1=kVAh b}
M530 C86 L{kVAh c} SR{3600,Absolute,0,0} I{5816,608d,6ea2,0,0} OL{1=kVAh c}
M531 C86 L{kWh del Int} SR{3600,Forward,0,0} I{580f,608d,6ea2,0,6d80} OL{1=kWh del Int}
M532 C86 L{kWh rec Int} SR{3600,Reverse,0,0} I{580f,608d,6ea2,0,6d80} OL{1=kWh rec Int}
M533 C86 L{kVARh del Int} SR{3600,Forward,0,0} I{5813,608d,6ea2,0,6d80} OL{1=kVARh del Int}
M534 C86 L{kVARh rec Int} SR{3600,Reverse,0,0} I{5813,608d,6ea2,0,6d80} OL{1=kVARh rec Int}
M535 C86 L{kVAh Int} SR{3600,Absolute,0,0} I{5817,608d,6ea2,0,6d80} OL{1=kVAh Int}
M536 C86 L{Tst kWh del} SR{3600,Forward,0,0} I{580f,609b,6c02,0,0} OL{1=Tst kWh del}
M537 C86 L{Tst kWh rec} SR{3600,Reverse,0,0} I{580f,609b,6c02,0,0} OL{1=Tst kWh rec}
M538 C86 L{Tst kVARh del} SR{3600,Forward,0,0} I{5813,609b,6c02,0,0} OL{1=Tst kVARh del}
M539 C86 L{Tst kVARh rec} SR{3600,Reverse,0,0} I{5813,609b,6c02,0,0} OL{1=Tst kVARh rec}
M53a C86 L{Tst kVAh} SR{3600,Absolute,0,0} I{5817,609b,6c02,0,0} OL{1=Tst kVAh}
M53b C86 L{kWh Cu Loss} SR{3600,Absolute,0,0} I{5b3e,6091,6ea2,0,0} OL{1=kWh Cu Loss}
M53c C86 L{kWh Fe Loss} SR{3600,Absolute,0,0} I{5b46,6091,6ea2,0,0} OL{1=kWh Fe Loss}
M53d C86 L{kVARh Cu Loss} SR{3600,Absolute,0,0} I{5b4e,6091,6ea2,0,0} OL{1=kVARh Cu Loss}
M53e C86 L{kVARh Fe Loss} SR{3600,Absolute,0,0} I{5b56,6091,6ea2,0,0} OL{1=kVARh Fe Loss}
M53f C86 L{kWh CuLoss Int} SR{3600,Absolute,0,0} I{5b3e,6091,6ea2,0,693a} OL{1=kWh CuLoss Int}
M540 C86 L{kWh FeLoss Int} SR{3600,Absolute,0,0} I{5b46,6091,6ea2,0,693a} OL{1=kWh FeLoss Int}
M541 C86 L{kVARh CuLss Int} SR{3600,Absolute,0,0} I{5b4e,6091,6ea2,0,693a} OL{1=kVARh CuLss Int}
M542 C86 L{kVARh FeLss Int} SR{3600,Absolute,0,0} I{5b56,6091,6ea2,0,693a} OL{1=kVARh FeLss Int}
M543 C86 L{MU kWh del} SR{3600,Forward,0,0} I{5b32,608d,6ea2,0,0} OL{1=MU kWh del}
M544 C86 L{MU kWh rec} SR{3600,Reverse,0,0} I{5b32,608d,6ea2,0,0} OL{1=MU kWh rec}
M545 C86 L{MU kVARh del} SR{3600,Forward,0,0} I{5b36,608d,6ea2,0,0} OL{1=MU kVARh del}
M546 C86 L{MU kVARh rec} SR{3600,Reverse,0,0} I{5b36,608d,6ea2,0,0} OL{1=MU kVARh rec}
M547 C86 L{MU kVAh} SR{3600,Absolute,0,0} I{5b3a,608d,6ea2,0,0} OL{1=MU kVAh}
M548 C86 L{kWh del Comp} SR{3600,Forward,0,0} I{5b3f,6091,6ea2,0,0} OL{1=kWh del Comp}
M549 C86 L{kVARh del Comp} SR{3600,Forward,0,0} I{5b47,6091,6ea2,0,0} OL{1=kVARh del Comp}
M54a C86 L{kWh del Q1} SR{3600,Forward,0,0} I{580f,61fb,6ea2,0,0} OL{1=kWh del Q1}
M54b C86 L{kWh del Q4} SR{3600,Forward,0,0} I{580f,61fe,6ea2,0,0} OL{1=kWh del Q4}
M54c C86 L{kWh rec Q2} SR{3600,Reverse,0,0} I{580f,61fc,6ea2,0,0} OL{1=kWh rec Q2}
M54d C86 L{kWh rec Q3} SR{3600,Reverse,0,0} I{580f,61fd,6ea2,0,0} OL{1=kWh rec Q3}
M54e C86 L{kVAh Q1} SR{3600,Absolute,0,0} I{5817,61fb,6ea2,0,0} OL{1=kVAh Q1}
M54f C86 L{kVAh Q2} SR{3600,Absolute,0,0} I{5817,61fc,6ea2,0,0} OL{1=kVAh Q2}
M550 C86 L{kVAh Q3} SR{3600,Absolute,0,0} I{5817,61fd,6ea2,0,0} OL{1=kVAh Q3}
M551 C86 L{kVAh Q4} SR{3600,Absolute,0,0} I{5817,61fe,6ea2,0,0} OL{1=kVAh Q4}
M552 C86 L{kWh del Day} SR{3600,Forward,0,0} I{580f,608d,6ea2,0,6d81} OL{1=kWh del Day}
M553 C86 L{kWh rec Day} SR{3600,Reverse,0,0} I{580f,608d,6ea2,0,6d81} OL{1=kWh rec Day}
M554 C86 L{kVARh del Day} SR{3600,Forward,0,0} I{5813,608d,6ea2,0,6d81} OL{1=kVARh del Day}
M555 C86 L{kVARh rec Day} SR{3600,Reverse,0,0} I{5813,608d,6ea2,0,6d81} OL{1=kVARh rec Day}
M556 C86 L{kVAh Day} SR{3600,Absolute,0,0} I{5817,608d,6ea2,0,6d81} OL{1=kVAh Day}
M557 C86 L{kWh del Month} SR{3600,Forward,0,0} I{580f,608d,6ea2,0,6d82} OL{1=kWh del Month}
M558 C86 L{kWh rec Month} SR{3600,Reverse,0,0} I{580f,608d,6ea2,0,6d82} OL{1=kWh rec Month}
M559 C86 L{kVARh del Month} SR{3600,Forward,0,0} I{5813,608d,6ea2,0,6d82} OL{1=kVARh del Month}
M55a C86 L{kVAh Month} SR{3600,Absolute,0,0} I{5817,608d,6ea2,0,6d82} OL{1=kVAh Month}
#
# Minima and maxima. The extremes of the Power Meter's values (instances 14
# to 16 of each are kW, kVAR and kVA tot, which the IEC 61850 MSTA node
# reads) and the PQ and harmonics extremes reset on the master reset; the
# demand peaks on "Peak Dmd Rset" as well, one second after "Pk Dmd Snp"
# stored them ("Pk Dmd Rset Mg"); the interval extremes of the Hist and Harm
# logs restart one second after each record of their log, the daily and
# monthly ones after the daily and monthly logs' records. TOU peaks follow
# their rate; all are enabled by "Min/Max Enble".
M580 C82 L{Vln a Min} I{5800,60a7,6ea2} OL{1=Vln a Min}
M581 C82 L{Vln b Min} I{5801,60a7,6ea2} OL{1=Vln b Min}
M582 C82 L{Vln c Min} I{5802,60a7,6ea2} OL{1=Vln c Min}
M583 C82 L{Vln avg Min} I{5803,60a7,6ea2} OL{1=Vln avg Min}
M584 C82 L{Vll ab Min} I{5804,60a7,6ea2} OL{1=Vll ab Min}
M585 C82 L{Vll bc Min} I{5805,60a7,6ea2} OL{1=Vll bc Min}
M586 C82 L{Vll ca Min} I{5806,60a7,6ea2} OL{1=Vll ca Min}
M587 C82 L{Vll avg Min} I{5807,60a7,6ea2} OL{1=Vll avg Min}
M588 C82 L{I a Min} I{5808,60a7,6ea2} OL{1=I a Min}
M589 C82 L{I b Min} I{5809,60a7,6ea2} OL{1=I b Min}
M58a C82 L{I c Min} I{580a,60a7,6ea2} OL{1=I c Min}
M58b C82 L{I avg Min} I{580b,60a7,6ea2} OL{1=I avg Min}
M58c C82 L{Freq Min} I{5827,60a7,6ea2} OL{1=Freq Min}
M58d C82 L{kW tot Min} I{580f,60a7,6ea2} OL{1=kW tot Min}
M58e C82 L{kVAR tot Min} I{5813,60a7,6ea2} OL{1=kVAR tot Min}
M58f C82 L{kVA tot Min} I{5817,60a7,6ea2} OL{1=kVA tot Min}
M590 C82 L{V unbal Min} I{5824,60a7,6ea2} OL{1=V unbal Min}
M591 C82 L{I unbal Min} I{5825,60a7,6ea2} OL{1=I unbal Min}
M592 C82 L{kW a Min} I{580c,60a7,6ea2} OL{1=kW a Min}
M593 C82 L{kW b Min} I{580d,60a7,6ea2} OL{1=kW b Min}
M594 C82 L{kW c Min} I{580e,60a7,6ea2} OL{1=kW c Min}
M595 C82 L{kVAR a Min} I{5810,60a7,6ea2} OL{1=kVAR a Min}
M596 C82 L{kVAR b Min} I{5811,60a7,6ea2} OL{1=kVAR b Min}
M597 C82 L{kVAR c Min} I{5812,60a7,6ea2} OL{1=kVAR c Min}
M598 C82 L{kVA a Min} I{5814,60a7,6ea2} OL{1=kVA a Min}
M599 C82 L{kVA b Min} I{5815,60a7,6ea2} OL{1=kVA b Min}
M59a C82 L{kVA c Min} I{5816,60a7,6ea2} OL{1=kVA c Min}
M59b C82 L{Vln a Lo} I{5800,60a7,6939} OL{1=Vln a Lo}
M59c C82 L{Vln b Lo} I{5801,60a7,6939} OL{1=Vln b Lo}
M59d C82 L{Vln c Lo} I{5802,60a7,6939} OL{1=Vln c Lo}
M59e C82 L{Vll ab Lo} I{5804,60a7,6939} OL{1=Vll ab Lo}
M59f C82 L{Vll bc Lo} I{5805,60a7,6939} OL{1=Vll bc Lo}
M5a0 C82 L{Vll ca Lo} I{5806,60a7,6939} OL{1=Vll ca Lo}
M5a1 C82 L{I a Lo} I{5808,60a7,6939} OL{1=I a Lo}
M5a2 C82 L{I b Lo} I{5809,60a7,6939} OL{1=I b Lo}
M5a3 C82 L{I c Lo} I{580a,60a7,6939} OL{1=I c Lo}
M5a4 C82 L{kW tot Lo} I{580f,60a7,6939} OL{1=kW tot Lo}
M5a5 C82 L{kVAR tot Lo} I{5813,60a7,6939} OL{1=kVAR tot Lo}
M5a6 C82 L{kVA tot Lo} I{5817,60a7,6939} OL{1=kVA tot Lo}
M5a7 C82 L{Freq Lo} I{5827,60a7,6939} OL{1=Freq Lo}
M5a8 C82 L{V unbal Lo} I{5824,60a7,6939} OL{1=V unbal Lo}
M5a9 C82 L{I unbal Lo} I{5825,60a7,6939} OL{1=I unbal Lo}
M5aa C82 L{PF sign tot Lo} I{581b,60a7,6939} OL{1=PF sign tot Lo}
M5ab C82 L{PF sign a Min} I{5818,60a7,6ea2} OL{1=PF sign a Min}
M5ac C82 L{PF sign b Min} I{5819,60a7,6ea2} OL{1=PF sign b Min}
M5ad C82 L{PF sign c Min} I{581a,60a7,6ea2} OL{1=PF sign c Min}
M5ae C82 L{PF sign tot Min} I{581b,60a7,6ea2} OL{1=PF sign tot Min}
M5af C82 L{Dip V1 Min} I{4f34,60a7,6ea2} OL{1=Dip V1 Min}
M5b0 C82 L{Dip V2 Min} I{4f3a,60a7,6ea2} OL{1=Dip V2 Min}
M5b1 C82 L{Dip V3 Min} I{4f40,60a7,6ea2} OL{1=Dip V3 Min}
M5b2 C82 L{Intr V1 Min} I{4f35,60a7,6ea2} OL{1=Intr V1 Min}
M5b3 C82 L{Intr V2 Min} I{4f3b,60a7,6ea2} OL{1=Intr V2 Min}
M5b4 C82 L{Intr V3 Min} I{4f41,60a7,6ea2} OL{1=Intr V3 Min}
M5b5 C82 L{Vln avg Min Day} I{5803,60a7,6c03} OL{1=Vln avg Min Day}
M5b6 C82 L{Vll avg Min Day} I{5807,60a7,6c03} OL{1=Vll avg Min Day}
M5b7 C82 L{Freq Min Day} I{5827,60a7,6c03} OL{1=Freq Min Day}
M5b8 C82 L{kW Dmd Min} I{588e,60a7,6ea2} OL{1=kW Dmd Min}
M5b9 C82 L{kVAR Dmd Min} I{588f,60a7,6ea2} OL{1=kVAR Dmd Min}
M5ba C82 L{kVA Dmd Min} I{5dda,60a7,6ea2} OL{1=kVA Dmd Min}
M5bb C82 L{Vln a SDm Min} I{5de4,60a7,6ea2} OL{1=Vln a SDm Min}
M5bc C82 L{Vln b SDm Min} I{5de5,60a7,6ea2} OL{1=Vln b SDm Min}
M5bd C82 L{Vln c SDm Min} I{5de6,60a7,6ea2} OL{1=Vln c SDm Min}
M5be C82 L{I avg SDm Min} I{5def,60a7,6ea2} OL{1=I avg SDm Min}
M5bf C82 L{PF Dmd Min} I{5b42,60a7,6ea2} OL{1=PF Dmd Min}
M5c0 C82 L{Load Factor Min} I{5b41,60a7,6ea2} OL{1=Load Factor Min}
M5c1 C82 L{Freq 1m Min} I{4a8e,60a7,6ea2} OL{1=Freq 1m Min}
M5c2 C82 L{MU Vln avg Min} I{5b26,60a7,6ea2} OL{1=MU Vln avg Min}
M5c3 C82 L{MU I avg Min} I{5b2e,60a7,6ea2} OL{1=MU I avg Min}
M600 C83 L{Vln a Max} I{5800,60a7,6ea2} OL{1=Vln a Max}
M601 C83 L{Vln b Max} I{5801,60a7,6ea2} OL{1=Vln b Max}
M602 C83 L{Vln c Max} I{5802,60a7,6ea2} OL{1=Vln c Max}
M603 C83 L{Vln avg Max} I{5803,60a7,6ea2} OL{1=Vln avg Max}
M604 C83 L{Vll ab Max} I{5804,60a7,6ea2} OL{1=Vll ab Max}
M605 C83 L{Vll bc Max} I{5805,60a7,6ea2} OL{1=Vll bc Max}
M606 C83 L{Vll ca Max} I{5806,60a7,6ea2} OL{1=Vll ca Max}
M607 C83 L{Vll avg Max} I{5807,60a7,6ea2} OL{1=Vll avg Max}
M608 C83 L{I a Max} I{5808,60a7,6ea2} OL{1=I a Max}
M609 C83 L{I b Max} I{5809,60a7,6ea2} OL{1=I b Max}
M60a C83 L{I c Max} I{580a,60a7,6ea2} OL{1=I c Max}
M60b C83 L{I avg Max} I{580b,60a7,6ea2} OL{1=I avg Max}
M60c C83 L{Freq Max} I{5827,60a7,6ea2} OL{1=Freq Max}
M60d C83 L{kW tot Max} I{580f,60a7,6ea2} OL{1=kW tot Max}
M60e C83 L{kVAR tot Max} I{5813,60a7,6ea2} OL{1=kVAR tot Max}
M60f C83 L{kVA tot Max} I{5817,60a7,6ea2} OL{1=kVA tot Max}
M610 C83 L{V unbal Max} I{5824,60a7,6ea2} OL{1=V unbal Max}
M611 C83 L{I unbal Max} I{5825,60a7,6ea2} OL{1=I unbal Max}
M612 C83 L{kW a Max} I{580c,60a7,6ea2} OL{1=kW a Max}
M613 C83 L{kW b Max} I{580d,60a7,6ea2} OL{1=kW b Max}
M614 C83 L{kW c Max} I{580e,60a7,6ea2} OL{1=kW c Max}
M615 C83 L{kVAR a Max} I{5810,60a7,6ea2} OL{1=kVAR a Max}
M616 C83 L{kVAR b Max} I{5811,60a7,6ea2} OL{1=kVAR b Max}
M617 C83 L{kVAR c Max} I{5812,60a7,6ea2} OL{1=kVAR c Max}
M618 C83 L{kVA a Max} I{5814,60a7,6ea2} OL{1=kVA a Max}
M619 C83 L{kVA b Max} I{5815,60a7,6ea2} OL{1=kVA b Max}
M61a C83 L{kVA c Max} I{5816,60a7,6ea2} OL{1=kVA c Max}
M61b C83 L{Vln a Dmd Pk} I{5880,60a7,6937} OL{1=Vln a Dmd Pk}
M61c C83 L{Vln b Dmd Pk} I{5881,60a7,6937} OL{1=Vln b Dmd Pk}
M61d C83 L{Vln c Dmd Pk} I{5882,60a7,6937} OL{1=Vln c Dmd Pk}
M61e C83 L{Vln avg Dmd Pk} I{5883,60a7,6937} OL{1=Vln avg Dmd Pk}
M61f C83 L{Vll ab Dmd Pk} I{5884,60a7,6937} OL{1=Vll ab Dmd Pk}
M620 C83 L{Vll bc Dmd Pk} I{5885,60a7,6937} OL{1=Vll bc Dmd Pk}
M621 C83 L{Vll ca Dmd Pk} I{5886,60a7,6937} OL{1=Vll ca Dmd Pk}
M622 C83 L{Vll avg Dmd Pk} I{5887,60a7,6937} OL{1=Vll avg Dmd Pk}
M623 C83 L{I a Dmd Pk} I{5888,60a7,6937} OL{1=I a Dmd Pk}
M624 C83 L{I b Dmd Pk} I{5889,60a7,6937} OL{1=I b Dmd Pk}
M625 C83 L{I c Dmd Pk} I{588a,60a7,6937} OL{1=I c Dmd Pk}
M626 C83 L{I avg Dmd Pk} I{588b,60a7,6937} OL{1=I avg Dmd Pk}
M627 C83 L{V unbal Dmd Pk} I{588c,60a7,6937} OL{1=V unbal Dmd Pk}
M628 C83 L{I unbal Dmd Pk} I{588d,60a7,6937} OL{1=I unbal Dmd Pk}
M629 C83 L{kW tot Dmd Pk} I{588e,60a7,6937} OL{1=kW tot Dmd Pk}
M62a C83 L{kVAR tot Dmd Pk} I{588f,60a7,6937} OL{1=kVAR tot Dmd Pk}
M62b C83 L{kVA tot Dmd Pk} I{5dda,60a7,6937} OL{1=kVA tot Dmd Pk}
M62c C83 L{kW a Dmd Pk} I{5ddb,60a7,6937} OL{1=kW a Dmd Pk}
M62d C83 L{kW b Dmd Pk} I{5ddc,60a7,6937} OL{1=kW b Dmd Pk}
M62e C83 L{kW c Dmd Pk} I{5ddd,60a7,6937} OL{1=kW c Dmd Pk}
M62f C83 L{kVAR a Dmd Pk} I{5dde,60a7,6937} OL{1=kVAR a Dmd Pk}
M630 C83 L{kVAR b Dmd Pk} I{5ddf,60a7,6937} OL{1=kVAR b Dmd Pk}
M631 C83 L{kVAR c Dmd Pk} I{5de0,60a7,6937} OL{1=kVAR c Dmd Pk}
M632 C83 L{kVA a Dmd Pk} I{5de1,60a7,6937} OL{1=kVA a Dmd Pk}
M633 C83 L{kVA b Dmd Pk} I{5de2,60a7,6937} OL{1=kVA b Dmd Pk}
M634 C83 L{kVA c Dmd Pk} I{5de3,60a7,6937} OL{1=kVA c Dmd Pk}
M635 C83 L{Vln a SDm Pk} I{5de4,60a7,6937} OL{1=Vln a SDm Pk}
M636 C83 L{Vln b SDm Pk} I{5de5,60a7,6937} OL{1=Vln b SDm Pk}
M637 C83 L{Vln c SDm Pk} I{5de6,60a7,6937} OL{1=Vln c SDm Pk}
M638 C83 L{Vln avg SDm Pk} I{5de7,60a7,6937} OL{1=Vln avg SDm Pk}
M639 C83 L{Vll ab SDm Pk} I{5de8,60a7,6937} OL{1=Vll ab SDm Pk}
M63a C83 L{Vll bc SDm Pk} I{5de9,60a7,6937} OL{1=Vll bc SDm Pk}
M63b C83 L{Vll ca SDm Pk} I{5dea,60a7,6937} OL{1=Vll ca SDm Pk}
M63c C83 L{Vll avg SDm Pk} I{5deb,60a7,6937} OL{1=Vll avg SDm Pk}
M63d C83 L{I a SDm Pk} I{5dec,60a7,6937} OL{1=I a SDm Pk}
M63e C83 L{I b SDm Pk} I{5ded,60a7,6937} OL{1=I b SDm Pk}
M63f C83 L{I c SDm Pk} I{5dee,60a7,6937} OL{1=I c SDm Pk}
M640 C83 L{I avg SDm Pk} I{5def,60a7,6937} OL{1=I avg SDm Pk}
M641 C83 L{V unbal SDm Pk} I{5df0,60a7,6937} OL{1=V unbal SDm Pk}
M642 C83 L{I unbal SDm Pk} I{5df1,60a7,6937} OL{1=I unbal SDm Pk}
M643 C83 L{kW tot SDm Pk} I{5f09,60a7,6937} OL{1=kW tot SDm Pk}
M644 C83 L{kVAR tot SDm Pk} I{5f0a,60a7,6937} OL{1=kVAR tot SDm Pk}
M645 C83 L{kVA tot SDm Pk} I{5f0b,60a7,6937} OL{1=kVA tot SDm Pk}
M646 C83 L{kW a SDm Pk} I{5f0c,60a7,6937} OL{1=kW a SDm Pk}
M647 C83 L{kW b SDm Pk} I{5f0d,60a7,6937} OL{1=kW b SDm Pk}
M648 C83 L{kW c SDm Pk} I{5f0e,60a7,6937} OL{1=kW c SDm Pk}
M649 C83 L{kVAR a SDm Pk} I{5f0f,60a7,6937} OL{1=kVAR a SDm Pk}
M64a C83 L{kVAR b SDm Pk} I{5f10,60a7,6937} OL{1=kVAR b SDm Pk}
M64b C83 L{kVAR c SDm Pk} I{5f11,60a7,6937} OL{1=kVAR c SDm Pk}
M64c C83 L{kVA a SDm Pk} I{5f12,60a7,6937} OL{1=kVA a SDm Pk}
M64d C83 L{kVA b SDm Pk} I{5f13,60a7,6937} OL{1=kVA b SDm Pk}
M64e C83 L{kVA c SDm Pk} I{5f14,60a7,6937} OL{1=kVA c SDm Pk}
M64f C83 L{kW tot 1m Pk} I{4faa,60a7,6937} OL{1=kW tot 1m Pk}
M650 C83 L{kVAR tot 1m Pk} I{4fab,60a7,6937} OL{1=kVAR tot 1m Pk}
M651 C83 L{kVA tot 1m Pk} I{4fac,60a7,6937} OL{1=kVA tot 1m Pk}
M652 C83 L{kW Pk A} I{588e,6234,6937} OL{1=kW Pk A}
M653 C83 L{kW Pk B} I{588e,623c,6937} OL{1=kW Pk B}
M654 C83 L{kW Pk C} I{588e,6244,6937} OL{1=kW Pk C}
M655 C83 L{kW Pk D} I{588e,624c,6937} OL{1=kW Pk D}
M656 C83 L{kVAR Pk A} I{588f,6234,6937} OL{1=kVAR Pk A}
M657 C83 L{kVAR Pk B} I{588f,623c,6937} OL{1=kVAR Pk B}
M658 C83 L{kVAR Pk C} I{588f,6244,6937} OL{1=kVAR Pk C}
M659 C83 L{kVAR Pk D} I{588f,624c,6937} OL{1=kVAR Pk D}
M65a C83 L{kVA Pk A} I{5dda,6234,6937} OL{1=kVA Pk A}
M65b C83 L{kVA Pk B} I{5dda,623c,6937} OL{1=kVA Pk B}
M65c C83 L{kVA Pk C} I{5dda,6244,6937} OL{1=kVA Pk C}
M65d C83 L{kVA Pk D} I{5dda,624c,6937} OL{1=kVA Pk D}
M65e C83 L{Vln a Hi} I{5800,60a7,6938} OL{1=Vln a Hi}
M65f C83 L{Vln b Hi} I{5801,60a7,6938} OL{1=Vln b Hi}
M660 C83 L{Vln c Hi} I{5802,60a7,6938} OL{1=Vln c Hi}
M661 C83 L{Vll ab Hi} I{5804,60a7,6938} OL{1=Vll ab Hi}
M662 C83 L{Vll bc Hi} I{5805,60a7,6938} OL{1=Vll bc Hi}
M663 C83 L{Vll ca Hi} I{5806,60a7,6938} OL{1=Vll ca Hi}
M664 C83 L{I a Hi} I{5808,60a7,6938} OL{1=I a Hi}
M665 C83 L{I b Hi} I{5809,60a7,6938} OL{1=I b Hi}
M666 C83 L{I c Hi} I{580a,60a7,6938} OL{1=I c Hi}
M667 C83 L{kW tot Hi} I{580f,60a7,6938} OL{1=kW tot Hi}
M668 C83 L{kVAR tot Hi} I{5813,60a7,6938} OL{1=kVAR tot Hi}
M669 C83 L{kVA tot Hi} I{5817,60a7,6938} OL{1=kVA tot Hi}
M66a C83 L{Freq Hi} I{5827,60a7,6938} OL{1=Freq Hi}
M66b C83 L{V unbal Hi} I{5824,60a7,6938} OL{1=V unbal Hi}
M66c C83 L{I unbal Hi} I{5825,60a7,6938} OL{1=I unbal Hi}
M66d C83 L{PF sign tot Hi} I{581b,60a7,6938} OL{1=PF sign tot Hi}
M66e C83 L{V1 THD Hi} I{593f,60a7,693b} OL{1=V1 THD Hi}
M66f C83 L{V2 THD Hi} I{5981,60a7,693b} OL{1=V2 THD Hi}
M670 C83 L{V3 THD Hi} I{59c3,60a7,693b} OL{1=V3 THD Hi}
M671 C83 L{I1 THD Hi} I{5a05,60a7,693b} OL{1=I1 THD Hi}
M672 C83 L{I2 THD Hi} I{5a48,60a7,693b} OL{1=I2 THD Hi}
M673 C83 L{I3 THD Hi} I{5a8b,60a7,693b} OL{1=I3 THD Hi}
M674 C83 L{V1 TOD Hi} I{5941,60a7,693b} OL{1=V1 TOD Hi}
M675 C83 L{V2 TOD Hi} I{5983,60a7,693b} OL{1=V2 TOD Hi}
M676 C83 L{V3 TOD Hi} I{59c5,60a7,693b} OL{1=V3 TOD Hi}
M677 C83 L{I1 TOD Hi} I{5a07,60a7,693b} OL{1=I1 TOD Hi}
M678 C83 L{I2 TOD Hi} I{5a4a,60a7,693b} OL{1=I2 TOD Hi}
M679 C83 L{I3 TOD Hi} I{5a8d,60a7,693b} OL{1=I3 TOD Hi}
M67a C83 L{Pst 1 Max} I{4d3c,60a7,6ea2} OL{1=Pst 1 Max}
M67b C83 L{Pst 2 Max} I{4d3e,60a7,6ea2} OL{1=Pst 2 Max}
M67c C83 L{Pst 3 Max} I{4d40,60a7,6ea2} OL{1=Pst 3 Max}
M67d C83 L{Plt 1 Max} I{4d42,60a7,6ea2} OL{1=Plt 1 Max}
M67e C83 L{Plt 2 Max} I{4d44,60a7,6ea2} OL{1=Plt 2 Max}
M67f C83 L{Plt 3 Max} I{4d46,60a7,6ea2} OL{1=Plt 3 Max}
M900 C83 L{MU kW Dmd Pk} I{5f24,60a7,6937} OL{1=MU kW Dmd Pk}
M901 C83 L{MU kVAR Dmd Pk} I{5f28,60a7,6937} OL{1=MU kVAR Dmd Pk}
M902 C83 L{MU kVA Dmd Pk} I{5f2c,60a7,6937} OL{1=MU kVA Dmd Pk}
M903 C83 L{Swell V1 Max} I{4f36,60a7,6ea2} OL{1=Swell V1 Max}
M904 C83 L{Swell V2 Max} I{4f3c,60a7,6ea2} OL{1=Swell V2 Max}
M905 C83 L{Swell V3 Max} I{4f42,60a7,6ea2} OL{1=Swell V3 Max}
M906 C83 L{V1 10m THD Max} I{3c74,60a7,6ea2} OL{1=V1 10m THD Max}
M907 C83 L{V2 10m THD Max} I{3c75,60a7,6ea2} OL{1=V2 10m THD Max}
M908 C83 L{V3 10m THD Max} I{3c76,60a7,6ea2} OL{1=V3 10m THD Max}
M909 C83 L{I1 10m THD Max} I{3fdf,60a7,6ea2} OL{1=I1 10m THD Max}
M90a C83 L{I2 10m THD Max} I{3fe0,60a7,6ea2} OL{1=I2 10m THD Max}
M90b C83 L{I3 10m THD Max} I{3fe1,60a7,6ea2} OL{1=I3 10m THD Max}
M90c C83 L{kW Pk Day} I{588e,60a7,6c03} OL{1=kW Pk Day}
M90d C83 L{kVAR Pk Day} I{588f,60a7,6c03} OL{1=kVAR Pk Day}
M90e C83 L{kVA Pk Day} I{5dda,60a7,6c03} OL{1=kVA Pk Day}
M90f C83 L{kW Pk Month} I{588e,60a7,6c04} OL{1=kW Pk Month}
M910 C83 L{kVAR Pk Month} I{588f,60a7,6c04} OL{1=kVAR Pk Month}
M911 C83 L{kVA Pk Month} I{5dda,60a7,6c04} OL{1=kVA Pk Month}
M912 C83 L{kW Prd Pk} I{589e,60a7,6937} OL{1=kW Prd Pk}
M913 C83 L{kVA Prd Pk} I{5df2,60a7,6937} OL{1=kVA Prd Pk}
M914 C83 L{kW Loss Max} I{5b5e,60a7,6ea2} OL{1=kW Loss Max}
M915 C83 L{kW Comp Max} I{5b3f,60a7,6ea2} OL{1=kW Comp Max}
M916 C83 L{THD V Avg Max} I{488e,60a7,6ea2} OL{1=THD V Avg Max}
M917 C83 L{THD I Avg Max} I{4892,60a7,6ea2} OL{1=THD I Avg Max}
M918 C83 L{I avg Pk Day} I{588b,60a7,6c03} OL{1=I avg Pk Day}
M919 C83 L{Freq Max Day} I{5827,60a7,6c03} OL{1=Freq Max Day}
M91a C83 L{V unbal Max Day} I{5824,60a7,6c03} OL{1=V unbal Max Day}
#
# Interval timers (Periodic Timers, clock-aligned: a pulse whenever the local
# time is a multiple of the period). The 15-minute timer closes the revenue,
# energy-demand and history intervals (9120 of its records are 95 days), the
# hourly one the harmonics intervals (2280 records are 95 days); instance 4
# closes the loss interval.
M980 C8e L{15 Min Tmr} SR{900,No Trig on Sync} I{0,0} OL{1=15 Min Tmr}
M981 C8e L{1 Hour Tmr} SR{3600,No Trig on Sync} I{0,0} OL{1=1 Hour Tmr}
M982 C8e L{1 Day Tmr} SR{86400,No Trig on Sync} I{0,0} OL{1=1 Day Tmr}
M983 C8e L{Loss Intvl Tmr} SR{900,No Trig on Sync} I{0,0} OL{1=Loss Intvl Tmr}
M984 C8e L{1 Min Tmr} SR{60,No Trig on Sync} I{0,0} OL{1=1 Min Tmr}
M985 C8e L{5 Min Tmr} SR{300,No Trig on Sync} I{0,0} OL{1=5 Min Tmr}
M986 C8e L{10 Min Tmr} SR{600,No Trig on Sync} I{0,0} OL{1=10 Min Tmr}
M987 C8e L{Unbal 10m Tmr} SR{600,No Trig on Sync} I{0,0} OL{1=Unbal 10m Tmr}
M988 C8e L{MU 15m Tmr} SR{900,No Trig on Sync} I{0,0} OL{1=MU 15m Tmr}
M989 C8e L{Calc 15m Tmr} SR{900,No Trig on Sync} I{0,0} OL{1=Calc 15m Tmr}
M98a C8e L{10 Sec Tmr} SR{10,No Trig on Sync} I{0,0} OL{1=10 Sec Tmr}
M98b C8e L{Phase 15m Tmr} SR{900,No Trig on Sync} I{0,0} OL{1=Phase 15m Tmr}
M98c C8e L{Quad 15m Tmr} SR{900,No Trig on Sync} I{0,0} OL{1=Quad 15m Tmr}
M98d C8e L{Bin 1 Day Tmr} SR{86400,No Trig on Sync} I{0,0} OL{1=Bin 1 Day Tmr}
M98e C8e L{Stats 1m Tmr} SR{60,No Trig on Sync} I{0,0} OL{1=Stats 1m Tmr}
M98f C8e L{Check 1m Tmr} SR{60,No Trig on Sync} I{0,0} OL{1=Check 1m Tmr}
M990 C8e L{Snap 1 Hour Tmr} SR{3600,No Trig on Sync} I{0,0} OL{1=Snap 1 Hour Tmr}
M991 C8e L{Weekly Tmr} SR{604800,No Trig on Sync} I{0,0} OL{1=Weekly Tmr}
#
# One-shot timers: alarm holds for the relays, started by the alarm or event
# they hold (kernel timers never expire on this host, so a started hold stays
# on until its module goes online again, at the next install).
Ma00 C8d L{Dmd Rset Lock} SR{900} I{0,68ae} OL{1=Dmd Rset Lock}
Ma01 C8d L{Sag Alarm Hold} SR{60} I{0,6a94} OL{1=Sag Alarm Hold}
Ma02 C8d L{Sag End Hold} SR{60} I{0,6a95} OL{1=Sag End Hold}
Ma03 C8d L{Dip Alarm Hold} SR{60} I{0,6e9c} OL{1=Dip Alarm Hold}
Ma04 C8d L{Intr Alarm Hold} SR{60} I{0,6e9e} OL{1=Intr Alarm Hold}
Ma05 C8d L{Swell Alarm Hld} SR{60} I{0,6e9f} OL{1=Swell Alarm Hld}
Ma06 C8d L{Flk Dip Hold} SR{60} I{0,6e9d} OL{1=Flk Dip Hold}
Ma07 C8d L{Power Up Hold} SR{60} I{0,6d83} OL{1=Power Up Hold}
Ma08 C8d L{Dmd Alarm Hold} SR{60} I{0,6876} OL{1=Dmd Alarm Hold}
Ma09 C8d L{PF Alarm Hold} SR{60} I{0,6879} OL{1=PF Alarm Hold}
Ma0a C8d L{V Alarm Hold} SR{60} I{0,6c0b} OL{1=V Alarm Hold}
Ma0b C8d L{I Alarm Hold} SR{60} I{0,6c0c} OL{1=I Alarm Hold}
Ma0c C8d L{Freq Alarm Hold} SR{60} I{0,687c} OL{1=Freq Alarm Hold}
Ma0d C8d L{THD Alarm Hold} SR{60} I{0,687e} OL{1=THD Alarm Hold}
Ma0e C8d L{Unbal Alm Hold} SR{60} I{0,687a} OL{1=Unbal Alm Hold}
Ma0f C8d L{Rev Flow Hold} SR{60} I{0,6878} OL{1=Rev Flow Hold}
Ma10 C8d L{Dist Alarm Hold} SR{60} I{0,6eb1} OL{1=Dist Alarm Hold}
Ma11 C8d L{Test Mode Hold} SR{60} I{0,6f16} OL{1=Test Mode Hold}
Ma12 C8d L{Self Read Hold} SR{60} I{0,6f18} OL{1=Self Read Hold}
Ma13 C8d L{Snapshot Hold} SR{60} I{0,6f1a} OL{1=Snapshot Hold}
Ma14 C8d L{Reset Hold} SR{60} I{0,6eb2} OL{1=Reset Hold}
#
# Counters of pulses: power-ups and resets (never reset), disturbances,
# transients, tariff changes, self-reads, test-mode entries, the Digital
# Inputs' counted transitions and every alarm's operations, all but the first
# three reset on the master reset and enabled by "Counter Enble".
Ma80 C87 L{Power Up Count} SR{1,Up,0,0} I{6ffb,60a8,0} OL{1=Power Up Count}
Ma81 C87 L{Dmd Rset Count} SR{1,Up,0,0} I{68ae,60a8,0} OL{1=Dmd Rset Count}
Ma82 C87 L{Mstr Rset Count} SR{1,Up,0,0} I{6ea2,60a8,0} OL{1=Mstr Rset Count}
Ma83 C87 L{Sag/Swell Count} SR{1,Up,0,0} I{6a94,60a8,6ea2} OL{1=Sag/Swell Count}
Ma84 C87 L{Flk Dip Count} SR{1,Up,0,0} I{6e9d,60a8,6ea2} OL{1=Flk Dip Count}
Ma85 C87 L{Dip Count} SR{1,Up,0,0} I{6e9c,60a8,6ea2} OL{1=Dip Count}
Ma86 C87 L{Interrupt Count} SR{1,Up,0,0} I{6e9e,60a8,6ea2} OL{1=Interrupt Count}
Ma87 C87 L{Overvolt Count} SR{1,Up,0,0} I{6e9f,60a8,6ea2} OL{1=Overvolt Count}
Ma88 C87 L{Int Watch Count} SR{1,Up,0,0} I{6ea0,60a8,6ea2} OL{1=Int Watch Count}
Ma89 C87 L{Transient Count} SR{1,Up,0,0} I{6a0f,60a8,6ea2} OL{1=Transient Count}
Ma8a C87 L{Rate Chg Count} SR{1,Up,0,0} I{6f19,60a8,6ea2} OL{1=Rate Chg Count}
Ma8b C87 L{Self Read Count} SR{1,Up,0,0} I{6c05,60a8,6ea2} OL{1=Self Read Count}
Ma8c C87 L{Test Mode Count} SR{1,Up,0,0} I{6a14,60a8,6ea2} OL{1=Test Mode Count}
Ma8d C87 L{Exp In 1 Cnt} SR{1,Up,0,0} I{6800,60a8,6ea2} OL{1=Exp In 1 Cnt}
Ma8e C87 L{Exp In 2 Cnt} SR{1,Up,0,0} I{6801,60a8,6ea2} OL{1=Exp In 2 Cnt}
Ma8f C87 L{Exp In 3 Cnt} SR{1,Up,0,0} I{6802,60a8,6ea2} OL{1=Exp In 3 Cnt}
Ma90 C87 L{Exp In 4 Cnt} SR{1,Up,0,0} I{6803,60a8,6ea2} OL{1=Exp In 4 Cnt}
Ma91 C87 L{Exp In 5 Cnt} SR{1,Up,0,0} I{6804,60a8,6ea2} OL{1=Exp In 5 Cnt}
Ma92 C87 L{Exp In 6 Cnt} SR{1,Up,0,0} I{6805,60a8,6ea2} OL{1=Exp In 6 Cnt}
Ma93 C87 L{Exp In 7 Cnt} SR{1,Up,0,0} I{6806,60a8,6ea2} OL{1=Exp In 7 Cnt}
Ma94 C87 L{Exp In 8 Cnt} SR{1,Up,0,0} I{6807,60a8,6ea2} OL{1=Exp In 8 Cnt}
Ma95 C87 L{Onb In 1 Cnt} SR{1,Up,0,0} I{6808,60a8,6ea2} OL{1=Onb In 1 Cnt}
Ma96 C87 L{Onb In 2 Cnt} SR{1,Up,0,0} I{6809,60a8,6ea2} OL{1=Onb In 2 Cnt}
Ma97 C87 L{Onb In 3 Cnt} SR{1,Up,0,0} I{680a,60a8,6ea2} OL{1=Onb In 3 Cnt}
Ma98 C87 L{kW Dmd Hi Cnt} SR{1,Up,0,0} I{6876,60a8,6ea2} OL{1=kW Dmd Hi Cnt}
Ma99 C87 L{kVA Dmd Hi Cnt} SR{1,Up,0,0} I{6877,60a8,6ea2} OL{1=kVA Dmd Hi Cnt}
Ma9a C87 L{kW Rev Flow Cnt} SR{1,Up,0,0} I{6878,60a8,6ea2} OL{1=kW Rev Flow Cnt}
Ma9b C87 L{PF Lag Cnt} SR{1,Up,0,0} I{6879,60a8,6ea2} OL{1=PF Lag Cnt}
Ma9c C87 L{V unbal Hi Cnt} SR{1,Up,0,0} I{687a,60a8,6ea2} OL{1=V unbal Hi Cnt}
Ma9d C87 L{I unbal Hi Cnt} SR{1,Up,0,0} I{687b,60a8,6ea2} OL{1=I unbal Hi Cnt}
Ma9e C87 L{Freq Hi Cnt} SR{1,Up,0,0} I{687c,60a8,6ea2} OL{1=Freq Hi Cnt}
Ma9f C87 L{Freq Lo Cnt} SR{1,Up,0,0} I{687d,60a8,6ea2} OL{1=Freq Lo Cnt}
Maa0 C87 L{V1 THD Hi Cnt} SR{1,Up,0,0} I{687e,60a8,6ea2} OL{1=V1 THD Hi Cnt}
Maa1 C87 L{V2 THD Hi Cnt} SR{1,Up,0,0} I{687f,60a8,6ea2} OL{1=V2 THD Hi Cnt}
Maa2 C87 L{V3 THD Hi Cnt} SR{1,Up,0,0} I{6880,60a8,6ea2} OL{1=V3 THD Hi Cnt}
Maa3 C87 L{I1 THD Hi Cnt} SR{1,Up,0,0} I{6881,60a8,6ea2} OL{1=I1 THD Hi Cnt}
Maa4 C87 L{I2 THD Hi Cnt} SR{1,Up,0,0} I{6882,60a8,6ea2} OL{1=I2 THD Hi Cnt}
Maa5 C87 L{I3 THD Hi Cnt} SR{1,Up,0,0} I{6883,60a8,6ea2} OL{1=I3 THD Hi Cnt}
Maa6 C87 L{Phase Rev Count} SR{1,Up,0,0} I{6a16,60a8,6ea2} OL{1=Phase Rev Count}
Maa7 C87 L{Pst Hi Cnt} SR{1,Up,0,0} I{6885,60a8,6ea2} OL{1=Pst Hi Cnt}
Maa8 C87 L{Vln avg Lo Cnt} SR{1,Up,0,0} I{6886,60a8,6ea2} OL{1=Vln avg Lo Cnt}
Maa9 C87 L{kW tot Hi Cnt} SR{1,Up,0,0} I{6887,60a8,6ea2} OL{1=kW tot Hi Cnt}
Maaa C87 L{PQ Event Count} SR{1,Up,0,0} I{6ea7,60a8,6ea2} OL{1=PQ Event Count}
Maab C87 L{Alarm Count} SR{1,Up,0,0} I{6f1b,60a8,6ea2} OL{1=Alarm Count}
#
# External numbers: the loss-compensation coefficients, demand limits, tariff
# prices, the CO2 factor, nominals and limits that other modules compare
# against (each starts at the value given), and eight values clients write.
Md00 C8f L{Cu Loss kW/A2} SR{0} OL{1=Cu Loss kW/A2} NV0.0001
Md01 C8f L{Fe Loss kW/V2} SR{0} OL{1=Fe Loss kW/V2} NV0.000001
Md02 C8f L{Cu Loss kVAR/A2} SR{0} OL{1=Cu Loss kVAR/A2} NV0.0004
Md03 C8f L{Fe Loss kVAR/V2} SR{0} OL{1=Fe Loss kVAR/V2} NV0.000005
Md04 C8f L{kW Dmd Limit} SR{0} OL{1=kW Dmd Limit} NV2.0
Md05 C8f L{kVA Dmd Limit} SR{0} OL{1=kVA Dmd Limit} NV2.5
Md06 C8f L{Price Rate A} SR{0} OL{1=Price Rate A} NV0.08
Md07 C8f L{Price Rate B} SR{0} OL{1=Price Rate B} NV0.12
Md08 C8f L{Price Rate C} SR{0} OL{1=Price Rate C} NV0.18
Md09 C8f L{Price Rate D} SR{0} OL{1=Price Rate D} NV0.22
Md0a C8f L{CO2 kg/kWh} SR{0} OL{1=CO2 kg/kWh} NV0.4
Md0b C8f L{Nom Volts LN} SR{0} OL{1=Nom Volts LN} NV120.0
Md0c C8f L{Nom Volts LL} SR{0} OL{1=Nom Volts LL} NV207.846
Md0d C8f L{Nom Amps} SR{0} OL{1=Nom Amps} NV5.0
Md0e C8f L{Nom kW} SR{0} OL{1=Nom kW} NV1.5
Md0f C8f L{Nom Freq Hz} SR{0} OL{1=Nom Freq Hz} NV60.0
Md10 C8f L{Nom I Dmd} SR{0} OL{1=Nom I Dmd} NV5.0
Md11 C8f L{PF Target} SR{0} OL{1=PF Target} NV0.9
Md12 C8f L{THD V Limit} SR{0} OL{1=THD V Limit} NV8.0
Md13 C8f L{THD I Limit} SR{0} OL{1=THD I Limit} NV20.0
Md14 C8f L{Unbal Limit} SR{0} OL{1=Unbal Limit} NV2.0
Md15 C8f L{Pst Limit} SR{0} OL{1=Pst Limit} NV1.0
Md16 C8f L{Ext Value 1} SR{0} OL{1=Ext Value 1}
Md17 C8f L{Ext Value 2} SR{0} OL{1=Ext Value 2}
Md18 C8f L{Ext Value 3} SR{0} OL{1=Ext Value 3}
Md19 C8f L{Ext Value 4} SR{0} OL{1=Ext Value 4}
Md1a C8f L{Ext Value 5} SR{0} OL{1=Ext Value 5}
Md1b C8f L{Ext Value 6} SR{0} OL{1=Ext Value 6}
Md1c C8f L{Ext Value 7} SR{0} OL{1=Ext Value 7}
Md1d C8f L{Ext Value 8} SR{0} OL{1=Ext Value 8}
#
# External switches: the enables of each family (on), the test mode and the
# normal/alternate display switch (the persistent lines, repeated here so
# that an install leaves them as start-up does), the Sag/Swell, transient and
# waveform enables.
M1180 C90 L{Demand Enble} SR{15} OL{1=Demand Enble} BV1
M1181 C90 L{TOU Enble} SR{15} OL{1=TOU Enble} BV1
M1182 C90 L{Loss Comp Enble} SR{15} OL{1=Loss Comp Enble} BL{1=Enabled|Disabled} BV1
M1183 C90 L{Sag/Swell Enble} SR{15} OL{1=Sag/Swell Enble} BL{1=Enabled|Disabled} BV1
M1184 C90 L{Rev Log Enble} SR{15} OL{1=Rev Log Enble} BV1
M1185 C90 L{Hist Log Enble} SR{15} OL{1=Hist Log Enble} BV1
M1186 C90 L{Harm Log Enble} SR{15} OL{1=Harm Log Enble} BV1
M1187 C90 L{PQ Log Enble} SR{15} OL{1=PQ Log Enble} BV1
M1188 C90 L{Egy Log Enble} SR{15} OL{1=Egy Log Enble} BV1
M1189 C90 L{Transient Enble} SR{15} OL{1=Transient Enble} BL{1=Enabled|Disabled} BV1
M118a C90 L{Wfm Rec Enble} SR{15} OL{1=Wfm Rec Enble} BL{1=Enabled|Disabled} BV1
M118b C90 L{Flicker Enble} SR{15} OL{1=Flicker Enble} BL{1=Enabled|Disabled} BV1
M118c C90 L{Test Mode Enble} SR{15} OL{1=Test Mode Enble} BV0
M118d C90 L{Norm/Alt Disp} SR{15} OL{1=Norm/Alt Disp} BV1
M118e C90 L{Alarm Enble} SR{15} OL{1=Alarm Enble} BL{1=Enabled|Disabled} BV1
M118f C90 L{KYZ Enble} SR{15} OL{1=KYZ Enble} BV1
M1190 C90 L{LED Enble} SR{15} OL{1=LED Enble} BV1
M1191 C90 L{Harm Eval Enble} SR{15} OL{1=Harm Eval Enble} BL{1=Enabled|Disabled} BV1
M1192 C90 L{Mains Sig Enble} SR{15} OL{1=Mains Sig Enble} BV1
M1193 C90 L{Sig Lim Enble} SR{15} OL{1=Sig Lim Enble} BV1
M1194 C90 L{DistAnlz Enble} SR{15} OL{1=DistAnlz Enble} BL{1=Enabled|Disabled} BV1
M1195 C90 L{Bin Enble} SR{15} OL{1=Bin Enble} BL{1=Enabled|Disabled} BV1
M1196 C90 L{PQ Avg Enble} SR{15} OL{1=PQ Avg Enble} BV1
M1197 C90 L{Snapshot Enble} SR{15} OL{1=Snapshot Enble} BV1
M1198 C90 L{Min/Max Enble} SR{15} OL{1=Min/Max Enble} BV1
M1199 C90 L{Counter Enble} SR{15} OL{1=Counter Enble} BV1
M119a C90 L{Self Read Enble} SR{15} OL{1=Self Read Enble} BV1
M119b C90 L{RSP Enble} SR{15} OL{1=RSP Enble} BV1
M119c C90 L{Alt Ratio Enble} SR{15} OL{1=Alt Ratio Enble} BV0
M119d C90 L{Calc Enble} SR{15} OL{1=Calc Enble} BV1
M119e C90 L{Relay Enble} SR{15} OL{1=Relay Enble} BV1
M119f C90 L{Dmd Alarm Enble} SR{15} OL{1=Dmd Alarm Enble} BV1
#
# External pulses: "Peak Dmd Rset", "Master Reset" and the panel's scroll
# pulses (the persistent lines), manual snapshot and self-read triggers, the
# alarm acknowledge, the re-arms of the stop-when-full logs and waveform
# recorders, and the manual waveform trigger.
M1200 C91 L{Peak Dmd Rset} SR{15} OL{1=Peak Dmd Rset}
M1201 C91 L{Snapshot Trg} SR{15} OL{1=Snapshot Trg}
M1202 C91 L{Self Read Trg} SR{15} OL{1=Self Read Trg}
M1203 C91 L{Alarm Ack} SR{15} OL{1=Alarm Ack}
M1204 C91 L{Rearm Alarm Log} SR{15} OL{1=Rearm Alarm Log}
M1205 C91 L{Rearm SgSw Log} SR{15} OL{1=Rearm SgSw Log}
M1206 C91 L{Rearm Trsnt Log} SR{15} OL{1=Rearm Trsnt Log}
M1207 C91 L{Rearm Dips Log} SR{15} OL{1=Rearm Dips Log}
M1208 C91 L{Rearm V1-SS} SR{15} OL{1=Rearm V1-SS}
M1209 C91 L{Rearm Intr Log} SR{15} OL{1=Rearm Intr Log}
M120a C91 L{Rearm V2-SS} SR{15} OL{1=Rearm V2-SS}
M120b C91 L{Man Wfm Trg} SR{15} OL{1=Man Wfm Trg}
M120c C91 L{Rearm V3-SS} SR{15} OL{1=Rearm V3-SS}
M120d C91 L{Rearm I1-SS} SR{15} OL{1=Rearm I1-SS}
M120e C91 L{Rearm I2-SS} SR{15} OL{1=Rearm I2-SS}
M120f C91 L{Rearm I3-SS} SR{15} OL{1=Rearm I3-SS}
M1210 C91 L{Rearm V1-Trn} SR{15} OL{1=Rearm V1-Trn}
M1211 C91 L{Rearm V2-Trn} SR{15} OL{1=Rearm V2-Trn}
M1212 C91 L{Master Reset} SR{15} OL{1=Master Reset}
M1213 C91 L{Scroll Frz Pul} SR{0} OL{1=Scroll Frz Pul}
M1214 C91 L{Scroll Up Pul} SR{0} OL{1=Scroll Up Pul}
M1215 C91 L{Scroll Dwn Pul} SR{0} OL{1=Scroll Dwn Pul}
M1216 C91 L{Rearm V3-Trn} SR{15} OL{1=Rearm V3-Trn}
M1217 C91 L{Rearm I1-Trn} SR{15} OL{1=Rearm I1-Trn}
M1218 C91 L{Rearm I2-Trn} SR{15} OL{1=Rearm I2-Trn}
M1219 C91 L{Rearm I3-Trn} SR{15} OL{1=Rearm I3-Trn}
#
# Setpoints (alarms, enabled by "Alarm Enble", the demand alarms by "Dmd Alarm
# Enble"): demand over its limit, reverse power flow, a lagging power factor
# below 0.85, unbalance, frequency, voltage and current distortion, flicker,
# low voltage and high power; "Invld Frq Range" marks a frequency more than
# 5 Hz from nominal, which holds off the transient detection. Limits are
# high (operate) and low (release); delays in seconds.
M680 C8c L{kW Dmd Hi} SR{2.0,1.9,0,0,Signed,GreaterThan,128} I{588e,60ae} OL{1=kW Dmd Hi} SL{1=kW Dmd Hi Lim,2=kW Dmd Lo Lim}
M681 C8c L{kVA Dmd Hi} SR{2.5,2.4,0,0,Signed,GreaterThan,128} I{5dda,60ae} OL{1=kVA Dmd Hi} SL{1=kVA Dmd Hi Lim,2=kVA Dmd Lo Lim}
M682 C8c L{kW Rev Flow} SR{0.0,-0.01,5,5,Signed,LessThan,128} I{580f,609d} OL{1=kW Rev Flow} SL{1=kW Rev Hi Lim,2=kW Rev Lo Lim}
M683 C8c L{PF Lag Alarm} SR{87.0,85.0,30,30,Absolute,LessThan,128} I{581b,609d} OL{1=PF Lag Alarm} SL{1=PF Lag Hi Lim,2=PF Lag Lo Lim}
M684 C8c L{V unbal Hi} SR{2.0,1.8,10,10,Signed,GreaterThan,128} I{5824,609d} OL{1=V unbal Hi} SL{1=V unbal Hi Lim,2=V unbal Lo Lim}
M685 C8c L{I unbal Hi} SR{30.0,27.0,10,10,Signed,GreaterThan,128} I{5825,609d} OL{1=I unbal Hi} SL{1=I unbal Hi Lim,2=I unbal Lo Lim}
M686 C8c L{Freq Hi} SR{60.5,60.4,5,5,Signed,GreaterThan,128} I{5827,609d} OL{1=Freq Hi} SL{1=Freq Hi Hi Lim,2=Freq Hi Lo Lim}
M687 C8c L{Freq Lo} SR{59.6,59.5,5,5,Signed,LessThan,128} I{5827,609d} OL{1=Freq Lo} SL{1=Freq Lo Hi Lim,2=Freq Lo Lo Lim}
M688 C8c L{V1 THD Hi} SR{8.0,7.5,10,10,Signed,GreaterThan,128} I{593f,609d} OL{1=V1 THD Hi} SL{1=V1 THD Hi Lim,2=V1 THD Lo Lim}
M689 C8c L{V2 THD Hi} SR{8.0,7.5,10,10,Signed,GreaterThan,128} I{5981,609d} OL{1=V2 THD Hi} SL{1=V2 THD Hi Lim,2=V2 THD Lo Lim}
M68a C8c L{V3 THD Hi} SR{8.0,7.5,10,10,Signed,GreaterThan,128} I{59c3,609d} OL{1=V3 THD Hi} SL{1=V3 THD Hi Lim,2=V3 THD Lo Lim}
M68b C8c L{I1 THD Hi} SR{40.0,38.0,10,10,Signed,GreaterThan,128} I{5a05,609d} OL{1=I1 THD Hi}
M68c C8c L{I2 THD Hi} SR{40.0,38.0,10,10,Signed,GreaterThan,128} I{5a48,609d} OL{1=I2 THD Hi}
M68d C8c L{I3 THD Hi} SR{40.0,38.0,10,10,Signed,GreaterThan,128} I{5a8b,609d} OL{1=I3 THD Hi}
M68e C8c L{Invld Frq Range} SR{5.0,4.5,0,0,Absolute,GreaterThan,0} I{4a8e,0} OL{1=Invld Frq Range}
M68f C8c L{Pst Hi} SR{1.0,0.9,0,0,Signed,GreaterThan,128} I{4d3c,609d} OL{1=Pst Hi}
M690 C8c L{Vln avg Lo} SR{110.0,108.0,10,10,Signed,LessThan,128} I{5803,609d} OL{1=Vln avg Lo}
M691 C8c L{kW tot Hi} SR{2.0,1.9,10,10,Signed,GreaterThan,128} I{580f,609d} OL{1=kW tot Hi}
#
# Relative setpoints on the nominals ("Nom Volts LN", "Nom Volts LL", "Nom
# Amps", "Nom I Dmd"): the voltage band (+-10 %), phase loss (below 50 %),
# over-current and over-demand (the sliding demand's prediction), enabled by
# "RSP Enble".
M1b00 Ca7 L{Vln a Band} SR{Percentage,10,8,10,8,60,10,128} I{5800,5e45,60aa} OL{1=Vln a Band}
M1b01 Ca7 L{Vln b Band} SR{Percentage,10,8,10,8,60,10,128} I{5801,5e45,60aa} OL{1=Vln b Band}
M1b02 Ca7 L{Vln c Band} SR{Percentage,10,8,10,8,60,10,128} I{5802,5e45,60aa} OL{1=Vln c Band}
M1b03 Ca7 L{Vll ab Band} SR{Percentage,10,8,10,8,60,10,128} I{5804,5e46,60aa} OL{1=Vll ab Band}
M1b04 Ca7 L{Vll bc Band} SR{Percentage,10,8,10,8,60,10,128} I{5805,5e46,60aa} OL{1=Vll bc Band}
M1b05 Ca7 L{Vll ca Band} SR{Percentage,10,8,10,8,60,10,128} I{5806,5e46,60aa} OL{1=Vll ca Band}
M1b06 Ca7 L{Vln a Loss} SR{Percentage,1000,1000,50,40,5,5,200} I{5800,5e45,60aa} OL{1=Vln a Loss}
M1b07 Ca7 L{Vln b Loss} SR{Percentage,1000,1000,50,40,5,5,200} I{5801,5e45,60aa} OL{1=Vln b Loss}
M1b08 Ca7 L{Vln c Loss} SR{Percentage,1000,1000,50,40,5,5,200} I{5802,5e45,60aa} OL{1=Vln c Loss}
M1b09 Ca7 L{I a Over} SR{Percentage,20,10,100,100,30,30,128} I{5808,5e47,60aa} OL{1=I a Over}
M1b0a Ca7 L{I b Over} SR{Percentage,20,10,100,100,30,30,128} I{5809,5e47,60aa} OL{1=I b Over}
M1b0b Ca7 L{I c Over} SR{Percentage,20,10,100,100,30,30,128} I{580a,5e47,60aa} OL{1=I c Over}
M1b0c Ca7 L{I avg Over} SR{Percentage,20,10,100,100,30,30,128} I{580b,5e47,60aa} OL{1=I avg Over}
M1b0d Ca7 L{I a Over Dmd} SR{Percentage,20,10,100,100,60,60,128} I{5e04,5e4a,60aa} OL{1=I a Over Dmd}
M1b0e Ca7 L{I b Over Dmd} SR{Percentage,20,10,100,100,60,60,128} I{5e05,5e4a,60aa} OL{1=I b Over Dmd}
M1b0f Ca7 L{I c Over Dmd} SR{Percentage,20,10,100,100,60,60,128} I{5e06,5e4a,60aa} OL{1=I c Over Dmd}
M1b10 Ca7 L{I avg Over Dmd} SR{Percentage,20,10,100,100,60,60,128} I{5e07,5e4a,60aa} OL{1=I avg Over Dmd}
#
# Converts: the quadrant, wye-connection, phase-reversal and power-factor
# booleans, the test-mode and display-mode edges as pulses, and the first
# relative setpoints' alarms as pulses.
M1900 Ca3 L{Q1 boolean} SR{None} I{61fb,0} OL{2=Q1 boolean}
M1901 Ca3 L{Q2 boolean} SR{None} I{61fc,0} OL{2=Q2 boolean}
M1902 Ca3 L{Q3 boolean} SR{None} I{61fd,0} OL{2=Q3 boolean}
M1903 Ca3 L{Q4 boolean} SR{None} I{61fe,0} OL{2=Q4 boolean}
M1904 Ca3 L{Test Mode Rset} SR{None} I{609b,0} OL{2=Test Mode Rset}
M1905 Ca3 L{WyeMode} SR{None} I{5803,0} OL{2=WyeMode}
M1906 Ca3 L{Phase Rev} SR{None} I{6000,0} OL{2=Phase Rev}
M1907 Ca3 L{PF a bool} SR{None} I{5818,0} OL{2=PF a bool}
M1908 Ca3 L{PF b bool} SR{None} I{5819,0} OL{2=PF b bool}
M1909 Ca3 L{PF c bool} SR{None} I{581a,0} OL{2=PF c bool}
M190a Ca3 L{PF tot bool} SR{None} I{581b,0} OL{2=PF tot bool}
M190b Ca3 L{Norm/Alt Pulse} SR{None} I{609c,0} OL{2=Norm/Alt Pulse}
M190c Ca3 L{RSP 1 Alarm} SR{None} I{61dd,0} OL{2=RSP 1 Alarm}
M190d Ca3 L{RSP 2 Alarm} SR{None} I{61de,0} OL{2=RSP 2 Alarm}
M190e Ca3 L{RSP 3 Alarm} SR{None} I{61df,0} OL{2=RSP 3 Alarm}
M190f Ca3 L{RSP 4 Alarm} SR{None} I{61e0,0} OL{2=RSP 4 Alarm}
M1910 Ca3 L{RSP 5 Alarm} SR{None} I{61e1,0} OL{2=RSP 5 Alarm}
M1911 Ca3 L{RSP 6 Alarm} SR{None} I{61e2,0} OL{2=RSP 6 Alarm}
M1912 Ca3 L{RSP 7 Alarm} SR{None} I{61e3,0} OL{2=RSP 7 Alarm}
#
# Logic (AND/OR). "Not Sag Detect" is on while no sag/swell is in progress and
# the frequency is in range, and with "Transient Enble" it enables the
# Transient module ("Trans Enble Gat"). The alarm groups OR the setpoints and
# relative setpoints of one kind; each relay's gate ANDs its group (or its
# hold) with "Relay Enble"; the latches hold an alarm until "Alarm Ack" or a
# master reset. "PQ Valid" (no dip, interruption or swell in progress)
# validates the signal-limit evaluations. "Tst Mode Invert" (persistent),
# "Norm Disp Mode" and "Alt Disp Mode" enable the panel's scroll modes; the
# log gates stop the revenue, energy and history logs in test mode.
Mb00 C9c L{Not Sag Detect} SR{NOR,Log Off,Instantaneous} I{60d1,6071,0,0,0,0,0,0,0,0,0} OL{1=Not Sag Detect}
Mb01 C9c L{Trans Enble Gat} SR{AND,Log Off,Instantaneous} I{6098,6087,0,0,0,0,0,0,0,0,0} OL{1=Trans Enble Gat}
Mb02 C9c L{Dmd Alarm} SR{OR,Log Off,Instantaneous} I{6063,6064,635d,635e,635f,6360,0,0,0,0,0} OL{1=Dmd Alarm}
Mb03 C9c L{PF Alarm} SR{OR,Log Off,Instantaneous} I{6066,0,0,0,0,0,0,0,0,0,0} OL{1=PF Alarm}
Mb04 C9c L{V Alarm} SR{OR,Log Off,Instantaneous} I{61dd,61de,61df,61e0,61e1,61e2,61e3,61e4,61e5,6073,0} OL{1=V Alarm}
Mb05 C9c L{I Alarm} SR{OR,Log Off,Instantaneous} I{61e6,635a,635b,635c,6074,0,0,0,0,0,0} OL{1=I Alarm}
Mb06 C9c L{Tst Mode Invert} SR{NOR,Log Off,Instantaneous} I{609b,0,0,0,0,0,0,0,0,0,0} OL{1=Tst Mode Invert,2=NormalMode}
Mb07 C9c L{Norm Disp Mode} SR{AND,Log Off,Instantaneous} I{608d,609c,0,0,0,0,0,0,0,0,0} OL{1=Norm Disp Mode}
Mb08 C9c L{Alt Disp Mode} SR{NOR,Log Off,Instantaneous} I{609b,609c,0,0,0,0,0,0,0,0,0} OL{1=Alt Disp Mode}
Mb09 C9c L{Freq Alarm} SR{OR,Log Off,Instantaneous} I{6069,606a,0,0,0,0,0,0,0,0,0} OL{1=Freq Alarm}
Mb0a C9c L{THD Alarm} SR{OR,Log Off,Instantaneous} I{606b,606c,606d,606e,606f,6070,0,0,0,0,0} OL{1=THD Alarm}
Mb0b C9c L{Unbal Alarm} SR{OR,Log Off,Instantaneous} I{6067,6068,0,0,0,0,0,0,0,0,0} OL{1=Unbal Alarm}
Mb0c C9c L{Rev Flow Alarm} SR{OR,Log Off,Instantaneous} I{6065,0,0,0,0,0,0,0,0,0,0} OL{1=Rev Flow Alarm}
Mb0d C9c L{Flicker Alarm} SR{OR,Log Off,Instantaneous} I{6072,0,0,0,0,0,0,0,0,0,0} OL{1=Flicker Alarm}
Mb0e C9c L{PQ Dist Alarm} SR{OR,Log Off,Instantaneous} I{6698,6699,669a,669b,669c,607c,607e,607f,6080,62aa,0} OL{1=PQ Dist Alarm}
Mb0f C9c L{Any Alarm} SR{OR,Log Off,Instantaneous} I{6089,608a,608b,608c,6190,6191,6192,6193,6194,6195,0} OL{1=Any Alarm}
Mb10 C9c L{Dmd Rly Gate} SR{AND,Log Off,Instantaneous} I{6083,60ad,0,0,0,0,0,0,0,0,0} OL{1=Dmd Rly Gate}
Mb11 C9c L{PF Rly Gate} SR{AND,Log Off,Instantaneous} I{6084,60ad,0,0,0,0,0,0,0,0,0} OL{1=PF Rly Gate}
Mb12 C9c L{V Rly Gate} SR{AND,Log Off,Instantaneous} I{6085,60ad,0,0,0,0,0,0,0,0,0} OL{1=V Rly Gate}
Mb13 C9c L{I Rly Gate} SR{AND,Log Off,Instantaneous} I{6086,60ad,0,0,0,0,0,0,0,0,0} OL{1=I Rly Gate}
Mb14 C9c L{Freq Rly Gate} SR{AND,Log Off,Instantaneous} I{62a6,60ad,0,0,0,0,0,0,0,0,0} OL{1=Freq Rly Gate}
Mb15 C9c L{THD Rly Gate} SR{AND,Log Off,Instantaneous} I{62a7,60ad,0,0,0,0,0,0,0,0,0} OL{1=THD Rly Gate}
Mb16 C9c L{Unbal Rly Gate} SR{AND,Log Off,Instantaneous} I{62a8,60ad,0,0,0,0,0,0,0,0,0} OL{1=Unbal Rly Gate}
Mb17 C9c L{RevFlw Rly Gate} SR{AND,Log Off,Instantaneous} I{62a9,60ad,0,0,0,0,0,0,0,0,0} OL{1=RevFlw Rly Gate}
Mb18 C9c L{Sag Rly Gate} SR{AND,Log Off,Instantaneous} I{607c,60ad,0,0,0,0,0,0,0,0,0} OL{1=Sag Rly Gate}
Mb19 C9c L{Dip Rly Gate} SR{AND,Log Off,Instantaneous} I{607e,60ad,0,0,0,0,0,0,0,0,0} OL{1=Dip Rly Gate}
Mb1a C9c L{Alarm Rly Gate} SR{AND,Log Off,Instantaneous} I{62a5,60ad,0,0,0,0,0,0,0,0,0} OL{1=Alarm Rly Gate}
Mb1b C9c L{Test Rly Gate} SR{AND,Log Off,Instantaneous} I{62ab,60ad,0,0,0,0,0,0,0,0,0} OL{1=Test Rly Gate}
Mb1c C9c L{PwrUp Rly Gate} SR{AND,Log Off,Instantaneous} I{6082,60ad,0,0,0,0,0,0,0,0,0} OL{1=PwrUp Rly Gate}
Mb1d C9c L{Dmd Alm Latch} SR{OR,Log Off,Latching} I{6089,0,0,0,0,0,0,0,0,0,6eaa} OL{1=Dmd Alm Latch}
Mb1e C9c L{PF Alarm Latch} SR{OR,Log Off,Latching} I{608a,0,0,0,0,0,0,0,0,0,6eaa} OL{1=PF Alarm Latch}
Mb1f C9c L{V Alarm Latch} SR{OR,Log Off,Latching} I{608b,0,0,0,0,0,0,0,0,0,6eaa} OL{1=V Alarm Latch}
Mb20 C9c L{I Alarm Latch} SR{OR,Log Off,Latching} I{608c,0,0,0,0,0,0,0,0,0,6eaa} OL{1=I Alarm Latch}
Mb21 C9c L{Freq Alm Latch} SR{OR,Log Off,Latching} I{6190,0,0,0,0,0,0,0,0,0,6eaa} OL{1=Freq Alm Latch}
Mb22 C9c L{THD Alm Latch} SR{OR,Log Off,Latching} I{6191,0,0,0,0,0,0,0,0,0,6eaa} OL{1=THD Alm Latch}
Mb23 C9c L{Unbal Alm Latch} SR{OR,Log Off,Latching} I{6192,0,0,0,0,0,0,0,0,0,6eaa} OL{1=Unbal Alm Latch}
Mb24 C9c L{PQ Alarm Latch} SR{OR,Log Off,Latching} I{6195,0,0,0,0,0,0,0,0,0,6eaa} OL{1=PQ Alarm Latch}
Mb25 C9c L{PQ Valid} SR{NOR,Log Off,Instantaneous} I{6699,669a,669b,0,0,0,0,0,0,0,0} OL{1=PQ Valid}
Mb26 C9c L{Delivering} SR{OR,Log Off,Instantaneous} I{61fb,61fe,0,0,0,0,0,0,0,0,0} OL{1=Delivering}
Mb27 C9c L{Receiving} SR{OR,Log Off,Instantaneous} I{61fc,61fd,0,0,0,0,0,0,0,0,0} OL{1=Receiving}
Mb28 C9c L{Lagging} SR{OR,Log Off,Instantaneous} I{61fb,61fd,0,0,0,0,0,0,0,0,0} OL{1=Lagging}
Mb29 C9c L{Leading} SR{OR,Log Off,Instantaneous} I{61fc,61fe,0,0,0,0,0,0,0,0,0} OL{1=Leading}
Mb2a C9c L{On Peak} SR{OR,Log Off,Instantaneous} I{6244,624c,0,0,0,0,0,0,0,0,0} OL{1=On Peak}
Mb2b C9c L{Off Peak} SR{OR,Log Off,Instantaneous} I{6234,623c,0,0,0,0,0,0,0,0,0} OL{1=Off Peak}
Mb2c C9c L{Phase Loss} SR{OR,Log Off,Instantaneous} I{61e3,61e4,61e5,0,0,0,0,0,0,0,0} OL{1=Phase Loss}
Mb2d C9c L{Voltage Band} SR{OR,Log Off,Instantaneous} I{61dd,61de,61df,61e0,61e1,61e2,0,0,0,0,0} OL{1=Voltage Band}
Mb2e C9c L{Hist Log Gate} SR{AND,Log Off,Instantaneous} I{6094,608d,0,0,0,0,0,0,0,0,0} OL{1=Hist Log Gate}
Mb2f C9c L{Rev Log Gate} SR{AND,Log Off,Instantaneous} I{6093,608d,0,0,0,0,0,0,0,0,0} OL{1=Rev Log Gate}
Mb30 C9c L{Egy Log Gate} SR{AND,Log Off,Instantaneous} I{6097,608d,0,0,0,0,0,0,0,0,0} OL{1=Egy Log Gate}
Mb31 C9c L{Alarm Summary} SR{OR,Log Off,Instantaneous} I{6291,6292,6293,6294,6295,6296,6297,6298,0,0,0} OL{1=Alarm Summary}
#
# Pulse merges: the merged resets (a feedback of the record or of the reset
# pulse, with the master reset), the log triggers (the interval timer with the
# manual "Snapshot Trg"), the alarm and disturbance pulses gathered for the
# counters and logs, the waveform triggers (transients for the "Trnst"
# recorders; sag/swell start and end, dip and interruption starts and the
# manual trigger for the "Sg/Sw" recorders), and the energy pulses.
# "Nrm Master Rset" (persistent) passes "Master Reset" outside test mode.
M1280 C9d L{Wfm Tg Mg-Trnst} SR{Log Off} I{6a0c,6a0d,6a0e,68b9,0,0,0,0,0,0,0} OL{1=Wfm Tg Mg-Trnst}
M1281 C9d L{Pk Dmd Rset Mg} SR{Log Off} I{6a9b,6ea2,0,0,0,0,0,0,0,0,0} OL{1=Pk Dmd Rset Mg}
M1282 C9d L{Hist Max Rset} SR{Log Off} I{6a9c,6ea2,0,0,0,0,0,0,0,0,0} OL{1=Hist Max Rset}
M1283 C9d L{Hist Min Rset} SR{Log Off} I{6a9d,6ea2,0,0,0,0,0,0,0,0,0} OL{1=Hist Min Rset}
M1284 C9d L{Loss Intvl Rset} SR{Log Off} I{6a97,6ea2,0,0,0,0,0,0,0,0,0} OL{1=Loss Intvl Rset}
M1285 C9d L{Harm Max Rset} SR{Log Off} I{6d7e,6ea2,0,0,0,0,0,0,0,0,0} OL{1=Harm Max Rset}
M1286 C9d L{Harm Avg Rset} SR{Log Off} I{6d7f,6ea2,0,0,0,0,0,0,0,0,0} OL{1=Harm Avg Rset}
M1287 C9d L{PQ Avg Rset} SR{Log Off} I{6a9a,6ea2,0,0,0,0,0,0,0,0,0} OL{1=PQ Avg Rset}
M1288 C9d L{Test Egy Rset} SR{Log Off} I{6a14,6ea2,0,0,0,0,0,0,0,0,0} OL{1=Test Egy Rset}
M1289 C9d L{Day Max Rset} SR{Log Off} I{6d81,6ea2,0,0,0,0,0,0,0,0,0} OL{1=Day Max Rset}
M128a C9d L{Month Max Rset} SR{Log Off} I{6d82,6ea2,0,0,0,0,0,0,0,0,0} OL{1=Month Max Rset}
M128b C9d L{Self Read Mg} SR{Log Off} I{6dae,68b0,0,0,0,0,0,0,0,0,0} OL{1=Self Read Mg}
M128c C9d L{Snapshot Mg} SR{Log Off} I{68af,68ae,689e,0,0,0,0,0,0,0,0} OL{1=Snapshot Mg}
M128d C9d L{Intvl Log Trg} SR{Log Off} I{688e,68af,0,0,0,0,0,0,0,0,0} OL{1=Intvl Log Trg}
M128e C9d L{Harm Log Trg} SR{Log Off} I{688f,68af,0,0,0,0,0,0,0,0,0} OL{1=Harm Log Trg}
M128f C9d L{Alarm Trg 1} SR{Log Off} I{6876,6877,6878,6879,687a,687b,687c,687d,687e,0,0} OL{1=Alarm Trg 1}
M1290 C9d L{Alarm Trg 2} SR{Log Off} I{687f,6880,6881,6882,6883,6885,6886,6887,0,0,0} OL{1=Alarm Trg 2}
M1291 C9d L{RSP Trg 1} SR{Log Off} I{6a76,6a77,6a78,6a79,6a7a,6a7b,6a7c,6a7d,6a7e,0,0} OL{1=RSP Trg 1}
M1292 C9d L{RSP Trg 2} SR{Log Off} I{6a7f,6f84,6f85,6f86,6f87,6f88,6f89,6f8a,0,0,0} OL{1=RSP Trg 2}
M1293 C9d L{Any Alarm Trg} SR{Log Off} I{6c09,6c0a,6c0b,6c0c,0,0,0,0,0,0,0} OL{1=Any Alarm Trg}
M1294 C9d L{Dips Starts} SR{Log Off} I{6f43,6f49,6f4f,0,0,0,0,0,0,0,0} OL{1=Dips Starts}
M1295 C9d L{Flk Dip Starts} SR{Log Off} I{6f42,6f48,6f4e,0,0,0,0,0,0,0,0} OL{1=Flk Dip Starts}
M1296 C9d L{Intr Starts} SR{Log Off} I{6f44,6f4a,6f50,0,0,0,0,0,0,0,0} OL{1=Intr Starts}
M1297 C9d L{Swell Starts} SR{Log Off} I{6f45,6f4b,6f51,0,0,0,0,0,0,0,0} OL{1=Swell Starts}
M1298 C9d L{IntWatch Starts} SR{Log Off} I{6f46,6f4c,6f52,0,0,0,0,0,0,0,0} OL{1=IntWatch Starts}
M1299 C9d L{Dips Ends} SR{Log Off} I{6f55,6f5b,6f61,0,0,0,0,0,0,0,0} OL{1=Dips Ends}
M129a C9d L{Nrm Master Rset} SR{Log Off} I{68c0,0,0,0,0,0,0,0,0,0,608d} OL{1=Nrm Master Rset}
M129b C9d L{Flk Dip Ends} SR{Log Off} I{6f54,6f5a,6f60,0,0,0,0,0,0,0,0} OL{1=Flk Dip Ends}
M129c C9d L{Intr Ends} SR{Log Off} I{6f56,6f5c,6f62,0,0,0,0,0,0,0,0} OL{1=Intr Ends}
M129d C9d L{Swell Ends} SR{Log Off} I{6f57,6f5d,6f63,0,0,0,0,0,0,0,0} OL{1=Swell Ends}
M129e C9d L{IntWatch Ends} SR{Log Off} I{6f58,6f5e,6f64,0,0,0,0,0,0,0,0} OL{1=IntWatch Ends}
M129f C9d L{PQ Event Trg} SR{Log Off} I{6ea1,6ea3,6ea4,6ea5,6ea6,6a95,0,0,0,0,0} OL{1=PQ Event Trg}
M12a0 C9d L{Rate Chg Mg} SR{Log Off} I{6f26,6da6,0,0,0,0,0,0,0,0,0} OL{1=Rate Chg Mg}
M12a1 C9d L{Test Edges} SR{Log Off} I{6a14,6a28,0,0,0,0,0,0,0,0,0} OL{1=Test Edges}
M12a2 C9d L{Alarm Ack Mg} SR{Log Off} I{68b1,6ea2,0,0,0,0,0,0,0,0,0} OL{1=Alarm Ack Mg}
M12a3 C9d L{Sub Dist Trg} SR{Log Off} I{6d84,6d85,6d86,0,0,0,0,0,0,0,0} OL{1=Sub Dist Trg}
M12a4 C9d L{Wfm Tg Mg-Sg/Sw} SR{Log Off} I{693e,6940,358f,3590,3591,68b9,0,0,0,0,0} OL{1=Wfm Tg Mg-Sg/Sw}
M12a5 C9d L{kWh Pulse Mg} SR{Log Off} I{6826,6827,0,0,0,0,0,0,0,0,0} OL{1=kWh Pulse Mg}
M12a6 C9d L{kVARh Pulse Mg} SR{Log Off} I{682a,682b,0,0,0,0,0,0,0,0,0} OL{1=kVARh Pulse Mg}
M12a7 C9d L{Dmd Intvl End} SR{Log Off} I{6b16,6b17,6b18,0,0,0,0,0,0,0,0} OL{1=Dmd Intvl End}
M12a8 C9d L{SDm Intvl End} SR{Log Off} I{6b30,6b31,6b32,0,0,0,0,0,0,0,0} OL{1=SDm Intvl End}
M12a9 C9d L{Any Dist Start} SR{Log Off} I{6e9c,6e9d,6e9e,6e9f,6ea0,6a94,0,0,0,0,0} OL{1=Any Dist Start}
M12aa C9d L{Any Reset Mg} SR{Log Off} I{6ea2,68ae,0,0,0,0,0,0,0,0,0} OL{1=Any Reset Mg}
M12ab C9d L{Rearm Logs Mg} SR{Log Off} I{68b2,689f,0,0,0,0,0,0,0,0,0} OL{1=Rearm Logs Mg}
M12ac C9d L{Day Log Trg} SR{Log Off} I{6890,68af,0,0,0,0,0,0,0,0,0} OL{1=Day Log Trg}
M12ad C9d L{Month Log Trg} SR{Log Off} I{6ff7,68af,0,0,0,0,0,0,0,0,0} OL{1=Month Log Trg}
M12ae C9d L{Trend Log Trg} SR{Log Off} I{6893,68af,0,0,0,0,0,0,0,0,0} OL{1=Trend Log Trg}
M12af C9d L{PQ 10m Log Trg} SR{Log Off} I{6a98,68af,0,0,0,0,0,0,0,0,0} OL{1=PQ 10m Log Trg}
M12b0 C9d L{PQ 3s Log Trg} SR{Log Off} I{6a96,0,0,0,0,0,0,0,0,0,0} OL{1=PQ 3s Log Trg}
M12b1 C9d L{Symm Log Trg} SR{Log Off} I{6894,68af,0,0,0,0,0,0,0,0,0} OL{1=Symm Log Trg}
M12b2 C9d L{Unbal Log Trg} SR{Log Off} I{6895,68af,0,0,0,0,0,0,0,0,0} OL{1=Unbal Log Trg}
#
# Feedbacks repeat a pulse at the next one-second pass: they bring the
# high-speed pulses of the Sag/Swell module and the aggregator into the
# one-second sequence, and let a reset follow the record it must not spoil
# ("Loss Rec Fbk", instance 4, repeats the Loss Log's record pulse into "Loss
# Intvl Rset").
M1c00 Ca8 L{Sag Start Fbk} I{693e,0}
M1c01 Ca8 L{Sag End Fbk} I{6940,0}
M1c02 Ca8 L{PQ 3s Fbk} I{358a,0}
M1c03 Ca8 L{Loss Rec Fbk} I{6a83,0}
M1c04 Ca8 L{PQ 10m Fbk} I{358b,0}
M1c05 Ca8 L{PQ 2h Fbk} I{358c,0}
M1c06 Ca8 L{PQ 2h Rec Fbk} I{6a8c,0}
M1c07 Ca8 L{Pk Dmd Rset Fbk} I{6d93,0}
M1c08 Ca8 L{Hist Hi Rec Fbk} I{6a86,0}
M1c09 Ca8 L{Hist Lo Rec Fbk} I{6a87,0}
M1c0a Ca8 L{Harm Hi Rec Fbk} I{6a89,0}
M1c0b Ca8 L{Harm Avg Rc Fbk} I{6a88,0}
M1c0c Ca8 L{Egy Rec Fbk} I{6a82,0}
M1c0d Ca8 L{Day Rec Fbk} I{6f6e,0}
M1c0e Ca8 L{Month Rec Fbk} I{6f6f,0}
M1c0f Ca8 L{Power Up Fbk} I{6ffb,0}
M1c10 Ca8 L{SubV1 Trg Fbk} I{6942,0}
M1c11 Ca8 L{SubV2 Trg Fbk} I{6944,0}
M1c12 Ca8 L{SubV3 Trg Fbk} I{6946,0}
M1c13 Ca8 L{Dips End Fbk} I{6ea1,0}
M1c14 Ca8 L{Swells End Fbk} I{6ea5,0}
M1c15 Ca8 L{Intr End Fbk} I{6ea4,0}
M1c16 Ca8 L{Pst Upd Fbk} I{6f3e,0}
M1c17 Ca8 L{Plt Upd Fbk} I{6f40,0}
M1c18 Ca8 L{Test On Fbk} I{6a14,0}
M1c19 Ca8 L{Test Off Fbk} I{6a28,0}
M1c1a Ca8 L{Self Read Fbk} I{6c05,0}
M1c1b Ca8 L{Rate Chg Fbk} I{6ea8,0}
M1c1c Ca8 L{Snapshot Fbk} I{6c06,0}
M1c1d Ca8 L{Alarm Trg Fbk} I{6c0d,0}
#
# Arithmetic: the loss compensation (squares of the phase currents and
# voltages times the coefficients give the copper and iron losses; the
# compensated power adds them), demand and energy figures (load factor,
# demand power factor, demand against its limit, energy cost by rate, CO2),
# checks and statistics, and the alternate-ratio scaling: "PM Ratios" and
# "Alt Ratios" give the Power Meter's and the Factory module's alternate PT
# and CT ratios, "SetRatios1" is 1 while the alternate ratios equal the
# Power Meter's and gives the scale factors, "SetRatios2" the power factor
# (PT times CT), and "ScaledOpVals1" to "4" the values at the alternate
# ratios (enabled by "Alt Ratio Enble", off).
M1500 C9e L{I Squared} SR{S1^2,S2^2,S3^2,R1+R2+R3,,,,} I{5808,5809,580a,0,0,0,0,0,60ac,0,0} OL{1=I a Squared,2=I b Squared,3=I c Squared,4=I Squared Sum}
M1501 C9e L{V Squared} SR{S1^2,S2^2,S3^2,R1+R2+R3,,,,} I{5800,5801,5802,0,0,0,0,0,60ac,0,0} OL{1=V a Squared,2=V b Squared,3=V c Squared,4=V Squared Sum}
M1502 C9e L{Loss Power} SR{S1*S2,S3*S4,S5*S2,S6*S4,R1+R2,R3+R4,,} I{5adc,5b54,5add,5b55,5ade,5adf,0,0,6091,0,0} OL{1=kW Cu Loss,2=kW Fe Loss,3=kVAR Cu Loss,4=kVAR Fe Loss,5=kW Loss,6=kVAR Loss}
M1503 C9e L{Comp Power} SR{S1+S2,S3+S4,,,,,,} I{580f,5b5e,5813,5b66,0,0,0,0,6091,0,0} OL{1=kW Comp,2=kVAR Comp}
M1504 C9e L{MWh Units} SR{S1/1000,S2/1000,S3/1000,S4/1000,S5/1000,,,} I{58b0,58b1,58b4,58b5,5fa2,0,0,0,60ac,0,6892} OL{1=MWh del,2=MWh rec,3=MVARh del,4=MVARh rec,5=MVAh}
M1505 C9e L{Load Factor} SR{IF(S2>0@, S1/S2*100@, 0),,,,,,,} I{588e,5e2f,0,0,0,0,0,0,60ac,0,6897} OL{1=Load Factor}
M1506 C9e L{Dmd PF} SR{IF(S2>0@, S1/S2@, 0),IF(S2>0@, S3/S2@, 0),,,,,,} I{588e,5dda,588f,0,0,0,0,0,60ac,0,6897} OL{1=Dmd PF,2=Dmd Q Factor}
M1507 C9e L{Dmd Limit %} SR{IF(S2>0@, S1/S2*100@, 0),IF(S4>0@, S3/S4*100@, 0),,,,,,} I{588e,5ae0,5dda,5ae1,0,0,0,0,60ac,0,6897} OL{1=kW Dmd % Limit,2=kVA Dmd % Limit}
M1508 C9e L{Energy Cost} SR{S1*S5,S2*S6,S3*S7,S4*S8,R1+R2+R3+R4,,,} I{58bc,5c3c,5c41,5c46,5ae2,5ae3,5e42,5e43,60ac,0,6892} OL{1=Cost Rate A,2=Cost Rate B,3=Cost Rate C,4=Cost Rate D,5=Energy Cost}
M1509 C9e L{CO2} SR{S1*S2,S3*S2,,,,,,} I{58b0,5e44,5fd3,0,0,0,0,0,60ac,0,6892} OL{1=CO2 kg,2=CO2 kg Day}
M150a C9e L{THD Average} SR{avg(S1@, S2@, S3),avg(S4@, S5@, S6),,,,,,} I{593f,5981,59c3,5a05,5a48,5a8b,0,0,60ac,0,689c} OL{1=THD V Avg,2=THD I Avg}
M150b C9e L{PF Average} SR{avg(abs(S1)@, abs(S2)@, abs(S3)),,,,,,,} I{5818,5819,581a,0,0,0,0,0,60ac,0,689d} OL{1=PF Avg}
M150c C9e L{V Deviation} SR{IF(S2>0@, (S1-S2)/S2*100@, 0),IF(S4>0@, (S3-S4)/S4*100@, 0),,,,,,} I{5803,5e45,5807,5e46,0,0,0,0,60ac,0,689d} OL{1=Vln Deviation,2=Vll Deviation}
M150d C9e L{I Deviation} SR{IF(S2>0@, S1/S2*100@, 0),,,,,,,} I{580b,5e47,0,0,0,0,0,0,60ac,0,689d} OL{1=I Load %}
M150e C9e L{kW Phase Share} SR{IF(S4<>0@, S1/S4*100@, 0),IF(S4<>0@, S2/S4*100@, 0),IF(S4<>0@, S3/S4*100@, 0),,,,,} I{580c,580d,580e,580f,0,0,0,0,60ac,0,689d} OL{1=kW a Share,2=kW b Share,3=kW c Share}
M150f C9e L{kVAR Phs Share} SR{IF(S4<>0@, S1/S4*100@, 0),IF(S4<>0@, S2/S4*100@, 0),IF(S4<>0@, S3/S4*100@, 0),,,,,} I{5810,5811,5812,5813,0,0,0,0,60ac,0,689d} OL{1=kVAR a Share,2=kVAR b Share,3=kVAR c Share}
M1510 C9e L{Rate kWh Total} SR{S1+S2+S3+S4,S5+S6+S7+S8,,,,,,} I{58bc,5c3c,5c41,5c46,58bd,5c3d,5c42,5c47,60ac,0,6892} OL{1=TOU kWh del,2=TOU kWh rec}
M1511 C9e L{Rate kVARh Tot} SR{S1+S2+S3+S4,S5+S6+S7+S8,,,,,,} I{58be,5c3e,5c43,5c48,58bf,5c3f,5c44,5f9f,60ac,0,6892} OL{1=TOU kVARh del,2=TOU kVARh rec}
M1512 C9e L{Q Energies} SR{S1+S2,S3+S4,S1+S4,S2+S3,,,,} I{58b8,58b9,58ba,58bb,0,0,0,0,60ac,0,6892} OL{1=kVARh Q1+Q2,2=kVARh Q3+Q4,3=kVARh Q1+Q4,4=kVARh Q2+Q3}
M1513 C9e L{Net Energies} SR{S1-S2,S3-S4,,,,,,} I{58b0,58b1,58b4,58b5,0,0,0,0,60ac,0,6892} OL{1=kWh del-rec,2=kVARh del-rec}
M1514 C9e L{Apparent Check} SR{sqrt(S1^2+S2^2),R1-S3,,,,,,} I{580f,5813,5817,0,0,0,0,0,60ac,0,689d} OL{1=kVA Arith,2=kVA Difference}
M1515 C9e L{Delta V Check} SR{max(S1@, S2@, S3)-min(S1@, S2@, S3),,,,,,,} I{5804,5805,5806,0,0,0,0,0,60ac,0,689d} OL{1=Vll Spread}
M1516 C9e L{Freq Deviation} SR{S1-S2,abs(S1-S2),,,,,,} I{5827,5e49,0,0,0,0,0,0,60ac,0,0} OL{1=Freq Deviation,2=Freq Abs Dev}
M1517 C9e L{Unbal Ratio} SR{IF(S1>0@, S2/S1@, 0),,,,,,,} I{5824,5825,0,0,0,0,0,0,60ac,0,689d} OL{1=Unbal Ratio}
M1518 C9e L{Dmd Prd Ratio} SR{IF(S2>0@, S1/S2*100@, 0),,,,,,,} I{589e,588e,0,0,0,0,0,0,60ac,0,6897} OL{1=kW Prd % Dmd}
M1519 C9e L{MU Scale Check} SR{IF(S2<>0@, S1/S2@, 0),,,,,,,} I{580f,5b32,0,0,0,0,0,0,60ac,0,689d} OL{1=kW Scale}
M151a C9e L{Daily Egy Total} SR{S1+S2,IF(S3>0@, (S1+S2)/S3@, 0),,,,,,} I{5fd3,5fd4,5fd7,0,0,0,0,0,60ac,0,6892} OL{1=kWh Day Total,2=PF Day}
M151b C9e L{Month Egy Total} SR{S1+S2,IF(S3>0@, (S1+S2)/S3@, 0),,,,,,} I{5fd8,5fd9,4b66,0,0,0,0,0,60ac,0,6892} OL{1=kWh Month Total,2=PF Month}
M151c C9e L{Loss Egy Total} SR{S1+S2,S3+S4,,,,,,} I{5fbc,5fbd,5fbe,5fbf,0,0,0,0,60ac,0,6892} OL{1=kWh Loss,2=kVARh Loss}
M151d C9e L{Comp Egy Total} SR{S1+S2,S3+S4,,,,,,} I{58b0,4a82,58b4,4a94,0,0,0,0,60ac,0,6892} OL{1=kWh del+Loss,2=kVARh del+Loss}
M151e C9e L{Test Egy Total} SR{S1-S2,IF(S3>0@, (S1+S2)/S3@, 0),,,,,,} I{5fb7,5fb8,5fbb,0,0,0,0,0,60ac,0,6892} OL{1=Tst kWh net,2=Tst PF}
M151f C9e L{kW Avg Phase} SR{avg(S1@, S2@, S3),,,,,,,} I{580c,580d,580e,0,0,0,0,0,60ac,0,689d} OL{1=kW Phase Avg}
M1520 C9e L{I Neutral Est} SR{sqrt(abs(S1^2+S2^2+S3^2-S1*S2-S2*S3-S3*S1)),,,,,,,} I{5808,5809,580a,0,0,0,0,0,60ac,0,689d} OL{1=I Neutral Est}
M1521 C9e L{Phase Angles} SR{arccos(abs(S1)/100)*180/pi,arccos(abs(S2)/100)*180/pi,arccos(abs(S3)/100)*180/pi,,,,,} I{5818,5819,581a,0,0,0,0,0,60ac,0,689d} OL{1=PF Angle a,2=PF Angle b,3=PF Angle c}
M1522 C9e L{VA Factor} SR{IF(S2>0@, S1/S2*100@, 0),,,,,,,} I{5817,5e48,0,0,0,0,0,0,60ac,0,689d} OL{1=kVA % Nominal}
M1523 C9e L{Peak Share} SR{max(S1@, S2@, S3@, S4),IF(S5>0@, R1/S5*100@, 0),,,,,,} I{4816,4817,4818,4819,5e2f,0,0,0,60ac,0,6897} OL{1=TOU kW Pk Max,2=TOU Pk % Total}
M1524 C9e L{Egy Rate Share} SR{IF(S5>0@, S1/S5*100@, 0),IF(S5>0@, S2/S5*100@, 0),IF(S5>0@, S3/S5*100@, 0),IF(S5>0@, S4/S5*100@, 0),,,,} I{58bc,5c3c,5c41,5c46,58b0,0,0,0,60ac,0,6892} OL{1=Rate A Share,2=Rate B Share,3=Rate C Share,4=Rate D Share}
M1540 C9e L{Harm V Stats} SR{max(S1@, S2@, S3),avg(S1@, S2@, S3),,,,,,} I{3c74,3c75,3c76,0,0,0,0,0,60ac,0,689c} OL{1=THD V 10m Max,2=THD V 10m Avg}
M1541 C9e L{Harm I Stats} SR{max(S1@, S2@, S3),avg(S1@, S2@, S3),,,,,,} I{3fdf,3fe0,3fe1,0,0,0,0,0,60ac,0,689c} OL{1=THD I 10m Max,2=THD I 10m Avg}
M1542 C9e L{Flicker Stats} SR{max(S1@, S2@, S3),max(S4@, S5@, S6),,,,,,} I{4d3c,4d3e,4d40,4d42,4d44,4d46,0,0,60ac,0,689c} OL{1=Pst Max,2=Plt Max}
M1543 C9e L{PQ Counts} SR{S1+S2+S3+S4+S5,,,,,,,} I{5ad7,5ad8,5ad9,5ad6,5ada,0,0,0,60ac,0,689c} OL{1=PQ Event Count}
M1544 C9e L{Event Counts} SR{S1+S2,S3,S4,,,,,} I{5ad5,3eaa,3eab,5ad2,0,0,0,0,60ac,0,689c} OL{1=Dist Events,2=Alarm Events,3=Power Ups}
M1545 C9e L{Alarm Counts} SR{S1+S2,S3,S4,S5+S6,S7+S8,,,} I{5c57,5c58,5c59,5c5a,5c5b,5c5c,3e9e,3e9f,60ac,0,689c} OL{1=Dmd Alarms,2=Rev Flow Alarms,3=PF Alarms,4=Unbal Alarms,5=Freq Alarms}
M1546 C9e L{Scaled Demand} SR{S1*S4,S2*S4,S3*S4,,,,,} I{588e,588f,5dda,b551,0,0,0,0,60ab,0,6897} OL{1=Alt kW Dmd,2=Alt kVAR Dmd,3=Alt kVA Dmd}
M1547 C9e L{PM Ratios} SR{S1/S2,S3/S4,,,,,,} I{7000,7001,7002,7003,0,0,0,0,60ac,0,0} OL{1=PT Ratio,2=CT Ratio}
M1548 C9e L{Alt Ratios} SR{S1/S2,S3/S4,,,,,,} I{b931,b932,b933,b934,0,0,0,0,60ac,0,0} OL{1=Alt PT Ratio,2=Alt CT Ratio}
M1549 C9e L{SetRatios1} SR{IF(S1=S2@, 1@,0),IF(S3=S4@, 1@,0),IF(S1>0@, S2/S1@, 1),IF(S3>0@, S4/S3@, 1),,,,} I{b54e,b54f,b558,b559,0,0,0,0,60ac,0,0} OL{1=PT Ratios Equal,2=CT Ratios Equal,3=Alt PT Factor,4=Alt CT Factor}
M154a C9e L{SetRatios2} SR{S1*S2,,,,,,,} I{b564,b56e,0,0,0,0,0,0,60ac,0,0} OL{1=Alt Power Fctr}
M154b C9e L{ScaledOpVals1} SR{S1*S5,S2*S5,S3*S5,S4*S5,,,,} I{5800,5801,5802,5803,b564,0,0,0,60ab,0,0} OL{1=Alt Vln a,2=Alt Vln b,3=Alt Vln c,4=Alt Vln avg}
M154c C9e L{ScaledOpVals2} SR{S1*S5,S2*S5,S3*S5,S4*S5,,,,} I{5804,5805,5806,5807,b564,0,0,0,60ab,0,0} OL{1=Alt Vll ab,2=Alt Vll bc,3=Alt Vll ca,4=Alt Vll avg}
M154d C9e L{ScaledOpVals3} SR{S1*S5,S2*S5,S3*S5,S4*S5,,,,} I{5808,5809,580a,580b,b56e,0,0,0,60ab,0,0} OL{1=Alt I a,2=Alt I b,3=Alt I c,4=Alt I avg}
M154e C9e L{ScaledOpVals4} SR{S1*S2,S3*S2,S4*S2,,,,,} I{580f,b551,5813,5817,0,0,0,0,60ab,0,0} OL{1=Alt kW tot,2=Alt kVAR tot,3=Alt kVA tot}
M154f C9e L{Scaled Energy} SR{S1*S5,S2*S5,S3*S5,S4*S5,,,,} I{58b0,58b1,58b4,58b5,b551,0,0,0,60ab,0,6892} OL{1=Alt kWh del,2=Alt kWh rec,3=Alt kVARh del,4=Alt kVARh rec}
#
# Fixed measurement objects: Data Acquisition, the FFT, Harmonics and
# Symmetrical Components modules and the Instrument Transformer Correction
# modules with their factory curves ("@" escapes the commas and braces of a
# text); they keep their names as labels and their fixed links.
Mc80 C94
M700 C9b I{f07,0}
M701 C9b I{f08,0}
M702 C9b I{f09,0}
M703 C9b I{f0a,0}
M704 C9b I{f0b,0}
M705 C9b I{f0c,0}
M780 C99 I{f00,0}
M781 C99 I{f01,0}
M782 C99 I{f02,0}
M783 C99 I{f03,0}
M784 C99 I{f04,0}
M785 C99 I{f05,0}
Me80 C9a I{f00,f01,f02,0}
Me81 C9a I{f03,f04,f05,0}
M2800 Cbf SR{None,None,{100@,1.000@}@,{10@,1.000@},{100@,0@}@,{10@,0@},120} I{f07,608d}
M2801 Cbf SR{None,None,{100@,1.000@}@,{10@,1.000@},{100@,0@}@,{10@,0@},120} I{f08,608d}
M2802 Cbf SR{None,None,{100@,1.000@}@,{10@,1.000@},{100@,0@}@,{10@,0@},120} I{f09,608d}
M2803 Cbf SR{None,None,{100@,1.000@}@,{10@,1.000@},{100@,0@}@,{10@,0@},5} I{f0a,608d}
M2804 Cbf SR{None,None,{100@,1.000@}@,{10@,1.000@},{100@,0@}@,{10@,0@},5} I{f0b,608d}
M2805 Cbf SR{None,None,{100@,1.000@}@,{10@,1.000@},{100@,0@}@,{10@,0@},5} I{f0c,608d}
#
# Sag/Swell on the aggregator's half-cycle voltages, enabled by "Sag/Swell
# Enble"; its nominal (0) is its own "Nom Volts", so it starts no disturbance
# until a nominal is set (the analyzers, signal limits and transients use the
# same nominal). The aggregator keeps the links it is created with (its
# nominal is that "Nom Volts"); its 3-second, 10-minute, deviation and power
# frequency outputs are labelled.
M1400 C8b L{Sag/Swell} SR{110,90,10,0,2,0} I{b327,b328,b329,b32a,b32b,b32c,7800,0,6092} OL{1=SgSw DistState,2=SgSw DistStart,3=SgSw DistEnd,4=SgSw DistDur}
M2b00 Cc3 L{PQ Aggregator} SR{} I{5828,5829,582a,582c,582d,582e,7800,721a,5830,5831,5832,798b,0} OL{1=V1 3s,2=V2 3s,3=V3 3s,7=V1 OvrDev 3s,8=V2 OvrDev 3s,9=V3 OvrDev 3s,10=V1 UndDev 3s,11=V2 UndDev 3s,12=V3 UndDev 3s,14=V1 10m,15=V2 10m,16=V3 10m,20=V1 OvrDev 10m,21=V2 OvrDev 10m,22=V3 OvrDev 10m,23=V1 UndDev 10m,24=V2 UndDev 10m,25=V3 UndDev 10m,28=Power Frequency}
#
# Voltage Selection: the one-second and the high-speed phase voltages by the
# wiring. Five Disturbance Analyzers on the one-second selection (they run in
# the one-second sequence): flicker-relevant dips, dips, interruptions,
# overvoltages and a further interruption watch, which the aggregator reads;
# all against "Nom Volts", so nothing is reported until a nominal is set.
M2280 Cb6 L{Vsel 1s} SR{Propagate,No} I{5800,5801,5802,5803,5804,5805,5806,5807,7800} OL{1=Vsel 1s V1,2=Vsel 1s V2,3=Vsel 1s V3,4=Vsel 1s V avg}
M2281 Cb6 L{Vsel HS} SR{Propagate,No} I{5828,5829,582a,582b,582c,582d,582e,582f,7800} OL{1=Vsel HS V1,2=Vsel HS V2,3=Vsel HS V3,4=Vsel HS V avg}
M2180 Cb4 L{Dips Flicker} SR{95,96,0} I{4f57,4f59,4f5b,721a,60a3,0} OL{19=Flk Dips All}
M2181 Cb4 L{Dips} SR{90,91,127} I{4f57,4f59,4f5b,721a,60a3,0} OL{19=Dips All}
M2182 Cb4 L{Interruptions} SR{5,6,127} I{4f57,4f59,4f5b,721a,60a3,0} OL{19=Interrupt All}
M2183 Cb4 L{Overvoltages} SR{110,109,127} I{4f57,4f59,4f5b,721a,60a3,0} OL{19=Overvolt All}
M2184 Cb4 L{Interrupt Watch} SR{10,11,127} I{4f57,4f59,4f5b,721a,60a3,0} OL{19=Int Watch All}
#
# Bins classify the analyzers' disturbances at each end by their extreme
# (percent of nominal, A) and duration (seconds, B): dips and swells per
# phase, interruptions and the interruption watch by the duration of the
# all-phase disturbance ("A < 1", "1 <= A < 180", "180 <= A"), flicker dips;
# the counts reset on the master reset.
M2000 Cb1 L{Dips V1} SR{80 <= A < 90 & 0.01 <= B < 0.2,80 <= A < 90 & 0.2 <= B < 0.5,80 <= A < 90 & 0.5 <= B < 1,80 <= A < 90 & 1 <= B < 5,80 <= A < 90 & 5 <= B < 60,70 <= A < 80 & 0.01 <= B < 0.2,70 <= A < 80 & 0.2 <= B < 0.5,70 <= A < 80 & 0.5 <= B < 1,70 <= A < 80 & 1 <= B < 5,70 <= A < 80 & 5 <= B < 60,40 <= A < 70 & 0.01 <= B < 0.2,40 <= A < 70 & 0.2 <= B < 0.5,40 <= A < 70 & 0.5 <= B < 1,40 <= A < 70 & 1 <= B < 5,40 <= A < 70 & 5 <= B < 60,5 <= A < 40 & 0.01 <= B < 0.2,5 <= A < 40 & 0.2 <= B < 0.5,5 <= A < 40 & 0.5 <= B < 1,5 <= A < 40 & 1 <= B < 5,5 <= A < 40 & 5 <= B < 60,A < 5 & 0.01 <= B < 0.2,A < 5 & 0.2 <= B < 0.5,A < 5 & 0.5 <= B < 1,A < 5 & 1 <= B < 5,A < 5 & 5 <= B < 60,Value,Value,0} I{4f34,4f46,0,0,6f55,60a4,6ea2} OL{1=Dips V1 Bin 1}
M2001 Cb1 L{Dips V2} SR{80 <= A < 90 & 0.01 <= B < 0.2,80 <= A < 90 & 0.2 <= B < 0.5,80 <= A < 90 & 0.5 <= B < 1,80 <= A < 90 & 1 <= B < 5,80 <= A < 90 & 5 <= B < 60,70 <= A < 80 & 0.01 <= B < 0.2,70 <= A < 80 & 0.2 <= B < 0.5,70 <= A < 80 & 0.5 <= B < 1,70 <= A < 80 & 1 <= B < 5,70 <= A < 80 & 5 <= B < 60,40 <= A < 70 & 0.01 <= B < 0.2,40 <= A < 70 & 0.2 <= B < 0.5,40 <= A < 70 & 0.5 <= B < 1,40 <= A < 70 & 1 <= B < 5,40 <= A < 70 & 5 <= B < 60,5 <= A < 40 & 0.01 <= B < 0.2,5 <= A < 40 & 0.2 <= B < 0.5,5 <= A < 40 & 0.5 <= B < 1,5 <= A < 40 & 1 <= B < 5,5 <= A < 40 & 5 <= B < 60,A < 5 & 0.01 <= B < 0.2,A < 5 & 0.2 <= B < 0.5,A < 5 & 0.5 <= B < 1,A < 5 & 1 <= B < 5,A < 5 & 5 <= B < 60,Value,Value,0} I{4f3a,4f4c,0,0,6f5b,60a4,6ea2} OL{1=Dips V2 Bin 1}
M2002 Cb1 L{Dips V3} SR{80 <= A < 90 & 0.01 <= B < 0.2,80 <= A < 90 & 0.2 <= B < 0.5,80 <= A < 90 & 0.5 <= B < 1,80 <= A < 90 & 1 <= B < 5,80 <= A < 90 & 5 <= B < 60,70 <= A < 80 & 0.01 <= B < 0.2,70 <= A < 80 & 0.2 <= B < 0.5,70 <= A < 80 & 0.5 <= B < 1,70 <= A < 80 & 1 <= B < 5,70 <= A < 80 & 5 <= B < 60,40 <= A < 70 & 0.01 <= B < 0.2,40 <= A < 70 & 0.2 <= B < 0.5,40 <= A < 70 & 0.5 <= B < 1,40 <= A < 70 & 1 <= B < 5,40 <= A < 70 & 5 <= B < 60,5 <= A < 40 & 0.01 <= B < 0.2,5 <= A < 40 & 0.2 <= B < 0.5,5 <= A < 40 & 0.5 <= B < 1,5 <= A < 40 & 1 <= B < 5,5 <= A < 40 & 5 <= B < 60,A < 5 & 0.01 <= B < 0.2,A < 5 & 0.2 <= B < 0.5,A < 5 & 0.5 <= B < 1,A < 5 & 1 <= B < 5,A < 5 & 5 <= B < 60,Value,Value,0} I{4f40,4f52,0,0,6f61,60a4,6ea2} OL{1=Dips V3 Bin 1}
M2003 Cb1 L{Swells V1} SR{110 < A <= 120 & B < 1,110 < A <= 120 & 1 <= B < 60,110 < A <= 120 & 60 <= B,120 < A <= 140 & B < 1,120 < A <= 140 & 1 <= B < 60,120 < A <= 140 & 60 <= B,140 < A <= 160 & B < 1,140 < A <= 160 & 1 <= B < 60,140 < A <= 160 & 60 <= B,160 < A <= 200 & B < 1,160 < A <= 200 & 1 <= B < 60,160 < A <= 200 & 60 <= B,200 < A & B < 1,200 < A & 1 <= B < 60,200 < A & 60 <= B,,,,,,,,,,,Value,Value,0} I{4f36,4f48,0,0,6f57,60a4,6ea2} OL{1=Swells V1 Bin 1}
M2004 Cb1 L{Swells V2} SR{110 < A <= 120 & B < 1,110 < A <= 120 & 1 <= B < 60,110 < A <= 120 & 60 <= B,120 < A <= 140 & B < 1,120 < A <= 140 & 1 <= B < 60,120 < A <= 140 & 60 <= B,140 < A <= 160 & B < 1,140 < A <= 160 & 1 <= B < 60,140 < A <= 160 & 60 <= B,160 < A <= 200 & B < 1,160 < A <= 200 & 1 <= B < 60,160 < A <= 200 & 60 <= B,200 < A & B < 1,200 < A & 1 <= B < 60,200 < A & 60 <= B,,,,,,,,,,,Value,Value,0} I{4f3c,4f4e,0,0,6f5d,60a4,6ea2} OL{1=Swells V2 Bin 1}
M2005 Cb1 L{Swells V3} SR{110 < A <= 120 & B < 1,110 < A <= 120 & 1 <= B < 60,110 < A <= 120 & 60 <= B,120 < A <= 140 & B < 1,120 < A <= 140 & 1 <= B < 60,120 < A <= 140 & 60 <= B,140 < A <= 160 & B < 1,140 < A <= 160 & 1 <= B < 60,140 < A <= 160 & 60 <= B,160 < A <= 200 & B < 1,160 < A <= 200 & 1 <= B < 60,160 < A <= 200 & 60 <= B,200 < A & B < 1,200 < A & 1 <= B < 60,200 < A & 60 <= B,,,,,,,,,,,Value,Value,0} I{4f42,4f54,0,0,6f63,60a4,6ea2} OL{1=Swells V3 Bin 1}
M2006 Cb1 L{Interruptions} SR{A < 1,1 <= A < 180,180 <= A,,,,,,,,,,,,,,,,,,,,,,,Value,Value,0} I{87fa,0,0,0,3596,60a4,6ea2} OL{1=Intr < 1 s,2=Intr < 3 min,3=Intr >= 3 min}
M2007 Cb1 L{Flicker Dips} SR{94 <= A < 95 & B < 1,93 <= A < 94 & B < 1,92 <= A < 93 & B < 1,A < 92 & B < 1,A < 95 & 1 <= B,,,,,,,,,,,,,,,,,,,,,Value,Value,0} I{4f33,4f45,0,0,6f54,60a4,6ea2} OL{1=Flk Dips Bin 1}
M2008 Cb1 L{Interrupt Watch} SR{B < 1,1 <= B < 180,180 <= B,,,,,,,,,,,,,,,,,,,,,,,Value,Value,0} I{4f37,87fc,0,0,3598,60a4,6ea2} OL{1=IntW < 1 s,2=IntW < 3 min,3=IntW >= 3 min}
#
# Transients of the voltage channels against the same nominal, enabled by
# "Trans Enble Gat"; the flickermeter with its fixed links (Pst every 10
# minutes, Plt every 2 hours), enabled by "Flicker Enble".
M1800 Ca1 L{Transient} SR{125,127} I{f07,f08,f09,721a,6088} OL{3=Trans V1 Trig,6=Trans V2 Trig,9=Trans V3 Trig,11=Trans Any Trig}
M1f80 Cb0 L{Flicker} SR{600,7200,Automatic} I{5828,5829,582a,582c,582d,582e,7800,798b,609a,6ea2} OL{1=Pst V1,2=Pst V2,3=Pst V3,6=Plt V1,7=Plt V2,8=Plt V3}
#
# Harmonics of the six FFT channels as the harmonics service aggregates
# them: 150/180-cycle (instances 1 to 6: V1 to I3, which the IEC 61850 MHAI
# node reads) and 10-minute values. Harmonics and interharmonics of the
# voltages, and mains signalling at 217 Hz, evaluated every 10 minutes (at
# the Flicker module's "Pst Update") against the EN 50160 limits.
M2200 Cb5 L{V1 Harm 150/180} SR{Harmonics,4-30 150/180 Cycle,Magnitude Outputs Displayed as Engineering Units} I{f00,0,0} OL{101=V1 THD 150/180}
M2201 Cb5 L{V2 Harm 150/180} SR{Harmonics,4-30 150/180 Cycle,Magnitude Outputs Displayed as Engineering Units} I{f01,0,0} OL{101=V2 THD 150/180}
M2202 Cb5 L{V3 Harm 150/180} SR{Harmonics,4-30 150/180 Cycle,Magnitude Outputs Displayed as Engineering Units} I{f02,0,0} OL{101=V3 THD 150/180}
M2203 Cb5 L{I1 Harm 150/180} SR{Harmonics,4-30 150/180 Cycle,Magnitude Outputs Displayed as Engineering Units} I{f03,0,0} OL{101=I1 THD 150/180}
M2204 Cb5 L{I2 Harm 150/180} SR{Harmonics,4-30 150/180 Cycle,Magnitude Outputs Displayed as Engineering Units} I{f04,0,0} OL{101=I2 THD 150/180}
M2205 Cb5 L{I3 Harm 150/180} SR{Harmonics,4-30 150/180 Cycle,Magnitude Outputs Displayed as Engineering Units} I{f05,0,0} OL{101=I3 THD 150/180}
M2206 Cb5 L{V1 Harm 10 Min} SR{Harmonics,4-30 10 Minute,Magnitude Outputs Displayed as Engineering Units} I{f00,0,0} OL{101=V1 THD 10 Min}
M2207 Cb5 L{V2 Harm 10 Min} SR{Harmonics,4-30 10 Minute,Magnitude Outputs Displayed as Engineering Units} I{f01,0,0} OL{101=V2 THD 10 Min}
M2208 Cb5 L{V3 Harm 10 Min} SR{Harmonics,4-30 10 Minute,Magnitude Outputs Displayed as Engineering Units} I{f02,0,0} OL{101=V3 THD 10 Min}
M2209 Cb5 L{I1 Harm 10 Min} SR{Harmonics,4-30 10 Minute,Magnitude Outputs Displayed as Engineering Units} I{f03,0,0} OL{101=I1 THD 10 Min}
M220a Cb5 L{I2 Harm 10 Min} SR{Harmonics,4-30 10 Minute,Magnitude Outputs Displayed as Engineering Units} I{f04,0,0} OL{101=I2 THD 10 Min}
M220b Cb5 L{I3 Harm 10 Min} SR{Harmonics,4-30 10 Minute,Magnitude Outputs Displayed as Engineering Units} I{f05,0,0} OL{101=I3 THD 10 Min}
M2080 Cb2 L{V1 Harm Eval} SR{h2-2.0;h3-5.0;h4-1.0;h5-6.0;h6-0.5;h7-5.0;h8-0.5;h9-1.5;h10-0.5;h11-3.5;h12-0.5;h13-3.0;h14-0.5;h15-0.5;h16-0.5;h17-2.0;h18-0.5;h19-1.5;h20-0.5;h21-0.5;h22-0.5;h23-1.5;h24-0.5;h25-1.5,8.0,Harmonics,30} I{f00,0,0,60a0,6f3e,6ea2} OL{1=V1 Harm Valid,2=V1 Harm Exceed}
M2081 Cb2 L{V2 Harm Eval} SR{h2-2.0;h3-5.0;h4-1.0;h5-6.0;h6-0.5;h7-5.0;h8-0.5;h9-1.5;h10-0.5;h11-3.5;h12-0.5;h13-3.0;h14-0.5;h15-0.5;h16-0.5;h17-2.0;h18-0.5;h19-1.5;h20-0.5;h21-0.5;h22-0.5;h23-1.5;h24-0.5;h25-1.5,8.0,Harmonics,30} I{f01,0,0,60a0,6f3e,6ea2} OL{1=V2 Harm Valid,2=V2 Harm Exceed}
M2082 Cb2 L{V3 Harm Eval} SR{h2-2.0;h3-5.0;h4-1.0;h5-6.0;h6-0.5;h7-5.0;h8-0.5;h9-1.5;h10-0.5;h11-3.5;h12-0.5;h13-3.0;h14-0.5;h15-0.5;h16-0.5;h17-2.0;h18-0.5;h19-1.5;h20-0.5;h21-0.5;h22-0.5;h23-1.5;h24-0.5;h25-1.5,8.0,Harmonics,30} I{f02,0,0,60a0,6f3e,6ea2} OL{1=V3 Harm Valid,2=V3 Harm Exceed}
M2083 Cb2 L{V1 IHarm Eval} SR{h2-2.0;h3-5.0;h4-1.0;h5-6.0;h6-0.5;h7-5.0;h8-0.5;h9-1.5;h10-0.5;h11-3.5;h12-0.5;h13-3.0;h14-0.5;h15-0.5;h16-0.5;h17-2.0;h18-0.5;h19-1.5;h20-0.5;h21-0.5;h22-0.5;h23-1.5;h24-0.5;h25-1.5,8.0,Interharmonics,30} I{f00,0,0,60a0,6f3e,6ea2} OL{1=V1 IHarm Valid,2=V1 IHarm Exceed}
M2084 Cb2 L{V2 IHarm Eval} SR{h2-2.0;h3-5.0;h4-1.0;h5-6.0;h6-0.5;h7-5.0;h8-0.5;h9-1.5;h10-0.5;h11-3.5;h12-0.5;h13-3.0;h14-0.5;h15-0.5;h16-0.5;h17-2.0;h18-0.5;h19-1.5;h20-0.5;h21-0.5;h22-0.5;h23-1.5;h24-0.5;h25-1.5,8.0,Interharmonics,30} I{f01,0,0,60a0,6f3e,6ea2} OL{1=V2 IHarm Valid,2=V2 IHarm Exceed}
M2085 Cb2 L{V3 IHarm Eval} SR{h2-2.0;h3-5.0;h4-1.0;h5-6.0;h6-0.5;h7-5.0;h8-0.5;h9-1.5;h10-0.5;h11-3.5;h12-0.5;h13-3.0;h14-0.5;h15-0.5;h16-0.5;h17-2.0;h18-0.5;h19-1.5;h20-0.5;h21-0.5;h22-0.5;h23-1.5;h24-0.5;h25-1.5,8.0,Interharmonics,30} I{f02,0,0,60a0,6f3e,6ea2} OL{1=V3 IHarm Valid,2=V3 IHarm Exceed}
M2100 Cb3 L{V1 Mains Sig} SR{217,9.0,30} I{f00,0,60a1,6f3e,6ea2} OL{1=V1 MSig Valid,2=V1 MSig Exceed}
M2101 Cb3 L{V2 Mains Sig} SR{217,9.0,30} I{f01,0,60a1,6f3e,6ea2} OL{1=V2 MSig Valid,2=V2 MSig Exceed}
M2102 Cb3 L{V3 Mains Sig} SR{217,9.0,30} I{f02,0,60a1,6f3e,6ea2} OL{1=V3 MSig Valid,2=V3 MSig Exceed}
#
# Signal limits: the frequency against the nominal frequency every 10 s
# (narrow and wide band, at the aggregator's power-frequency update), the
# selected voltages against the nominal every 10 minutes (narrow and wide
# band), and the voltage unbalance, valid while no dip, interruption or swell
# is in progress ("PQ Valid").
M2300 Cb7 L{Freq Narrow} SR{Yes,No,101.0,99.0,Percentage,50,10} I{5827,426f,6299,358d,60a2,6ea2} OL{2=Freq Nar Exc}
M2301 Cb7 L{Freq Wide} SR{Yes,No,104.0,94.0,Percentage,50,10} I{5827,426f,6299,358d,60a2,6ea2} OL{2=Freq Wide Exc}
M2302 Cb7 L{V1 Mag Narrow} SR{Yes,No,110.0,90.0,Percentage,50,10} I{4f57,721a,6299,6f3e,60a2,6ea2} OL{2=V1 Nar Exc}
M2303 Cb7 L{V2 Mag Narrow} SR{Yes,No,110.0,90.0,Percentage,50,10} I{4f59,721a,6299,6f3e,60a2,6ea2} OL{2=V2 Nar Exc}
M2304 Cb7 L{V3 Mag Narrow} SR{Yes,No,110.0,90.0,Percentage,50,10} I{4f5b,721a,6299,6f3e,60a2,6ea2} OL{2=V3 Nar Exc}
M2305 Cb7 L{V1 Mag Wide} SR{Yes,No,110.0,85.0,Percentage,50,10} I{4f57,721a,6299,6f3e,60a2,6ea2} OL{2=V1 Wide Exc}
M2306 Cb7 L{V2 Mag Wide} SR{Yes,No,110.0,85.0,Percentage,50,10} I{4f59,721a,6299,6f3e,60a2,6ea2} OL{2=V2 Wide Exc}
M2307 Cb7 L{V3 Mag Wide} SR{Yes,No,110.0,85.0,Percentage,50,10} I{4f5b,721a,6299,6f3e,60a2,6ea2} OL{2=V3 Wide Exc}
M2308 Cb7 L{V Unbalance} SR{Yes,No,2.0,0.0,Value,50,10} I{5824,0,6299,6f3e,60a2,6ea2} OL{2=V Unbalance Exc}
#
# Averaging: "PQ 2hr Avg" averages the aggregator's 10-minute values over
# each 2-hour interval (sampled at each 10-minute pulse, restarted after the
# "4-30 2hr Log" record); "Harm Hr Avg" averages the voltage and current
# distortion over each hour (restarted after the "Harm mean Log" record).
M2900 Cc4 L{PQ 2hr Avg} SR{Average Mode} I{b2ec,b2ed,b2ee,b2ef,b2f0,b2f1,4d3c,4d3e,4d40,b2f2,b2f3,b2f4,b2f5,b2f6,b2f7,b2fa,60a5,693d,6a98} OL{1=V1 2hr Avg,2=V2 2hr Avg,3=V3 2hr Avg}
M2901 Cc4 L{Harm Hr Avg} SR{Average Mode} I{593f,5981,59c3,5a05,5a48,5a8b,5941,5983,59c5,5a07,5a4a,5a8d,5940,5982,59c4,488e,60a5,693c,6898} OL{1=V1 THD Hr Avg,2=V2 THD Hr Avg,3=V3 THD Hr Avg}
#
# Data logs (Data Recorders). The 15-minute logs keep 9120 records (95 days),
# the hourly harmonics logs 2280 (95 days); all but the Transient Log are
# "Normal" (buffered) logs. The revenue, energy-demand and history logs
# record at "Intvl Log Trg" (the 15-minute timer or "Snapshot Trg") and stop
# in test mode; the Loss Log at "Loss Intvl Tmr" (its record restarts the
# loss interval); the event logs at the end of each disturbance, the alarm
# log at each alarm operation, the peak demand log at "Peak Dmd Rset" (just
# before the peaks reset). The extremes and averages of a log restart one
# second after its record.
M800 C84 L{Revenue Log} SR{9120,Circular,No,Normal} I{58b0,58b1,58b4,58b5,5fa2,588e,588f,5dda,58b8,58b9,58ba,58bb,58bc,5c3c,5c41,5c46,62a3,6c07,0} OL{1=Revenue Log}
M801 C84 L{Sag/Swell Log} SR{3000,Circular,No,Normal} I{5afd,5aff,5b01,5b03,5b05,5b07,5b09,5b0b,5b0d,5b0f,5b11,5b13,5b15,5dd8,7214,7216,0,6940,68b3} OL{1=Sag/Swell Log}
M802 C84 L{EgyDmd Log} SR{9120,Circular,No,Normal} I{5fb2,5fb3,5fb4,5fb5,5fb6,588e,588f,5dda,5f09,5f0a,5f0b,5b42,5b41,588b,5883,5887,62a4,6c07,0} OL{1=EgyDmd Log}
M803 C84 L{Loss Log} SR{9120,Circular,No,Normal} I{5fc0,5fc1,5fc2,5fc3,5fbc,5fbd,5fbe,5fbf,5fc9,5fca,5b5e,5b66,4a82,4a94,0,0,62a4,6891,0} OL{1=Loss Log}
M804 C84 L{Hist mean Log} SR{9120,Circular,No,Normal} I{5880,5881,5882,5884,5885,5886,5888,5889,588a,588e,588f,5dda,588c,588d,5883,588b,62a2,6c07,0} OL{1=Hist mean Log}
M805 C84 L{Transient Log} SR{1000,Stop-when-Full,No,High Speed Continuous} I{5cb7,5cb8,5cb9,5cba,5cbb,5cbc,5dd7,0,0,0,0,0,0,0,0,0,0,6a0f,68b4} OL{1=Transient Log}
M806 C84 L{Hist high Log} SR{9120,Circular,No,Normal} I{4822,4823,4824,4825,4826,4827,4828,4829,482a,482b,482c,482d,482e,482f,4830,4831,62a2,6c07,0} OL{1=Hist high Log}
M807 C84 L{Hist low Log} SR{9120,Circular,No,Normal} I{58db,58dc,58dd,58de,58df,5e0a,5e0b,5e0c,5e0d,5e0e,5e0f,5e10,5e11,5e12,5e13,5e14,62a2,6c07,0} OL{1=Hist low Log}
M808 C84 L{Harm mean Log} SR{2280,Circular,No,Normal} I{a6cd,a6ff,a731,a763,a795,a7c7,a801,a833,a865,a897,a8c9,a8fb,a92d,a95f,a991,a9c3,6095,6c08,0} OL{1=Harm mean Log}
M809 C84 L{Harm high Log} SR{2280,Circular,No,Normal} I{4832,4833,4834,4835,4836,4837,4838,4839,483a,483b,483c,483d,0,0,0,0,6095,6c08,0} OL{1=Harm high Log}
M80a C84 L{4-30 10m Log} SR{13680,Circular,No,Normal} I{b2ec,b2ed,b2ee,b2ef,b2f0,b2f1,b2f8,b2f2,b2f3,b2f4,b2f5,b2f6,b2f7,b2fa,b2ff,b2fb,6096,6eb7,0} OL{1=4-30 10m Log}
M80b C84 L{4-30 3s Log} SR{28800,Circular,No,Normal} I{b2e0,b2e1,b2e2,b2e3,b2e4,b2e5,b2f8,b2e6,b2e7,b2e8,b2e9,b2ea,b2eb,b2fa,0,0,6096,6eb8,0} OL{1=4-30 3s Log}
M80c C84 L{4-30 2hr Log} SR{1140,Circular,No,Normal} I{a6cc,a6fe,a730,a762,a794,a7c6,a800,a832,a864,a896,a8c8,a8fa,a92c,a95e,a990,a9c2,6096,6a99,0} OL{1=4-30 2hr Log}
M80d C84 L{Flicker Log} SR{13680,Circular,No,Normal} I{4d3c,4d3e,4d40,4d42,4d44,4d46,4c20,4c48,0,0,0,0,0,0,0,0,6096,6f14,0} OL{1=Flicker Log}
M80e C84 L{Dips Log} SR{1000,Stop-when-Full,No,Normal} I{4f34,4f3a,4f40,4f46,4f4c,4f52,87f9,0,0,0,0,0,0,0,0,0,6096,6d87,68b5} OL{1=Dips Log}
M80f C84 L{Swells Log} SR{1000,Circular,No,Normal} I{4f36,4f3c,4f42,4f48,4f4e,4f54,87fb,0,0,0,0,0,0,0,0,0,6096,6f12,0} OL{1=Swells Log}
M810 C84 L{Interrupt Log} SR{1000,Stop-when-Full,No,Normal} I{4f35,4f3b,4f41,4f47,4f4d,4f53,87fa,0,0,0,0,0,0,0,0,0,6096,6f13,68b7} OL{1=Interrupt Log}
M811 C84 L{Flk Dips Log} SR{1000,Circular,No,Normal} I{4f33,4f39,4f3f,4f45,4f4b,4f51,87f8,0,0,0,0,0,0,0,0,0,6096,6ea3,0} OL{1=Flk Dips Log}
M812 C84 L{Int Watch Log} SR{1000,Circular,No,Normal} I{4f37,4f3d,4f43,4f49,4f4f,4f55,87fc,0,0,0,0,0,0,0,0,0,6096,6ea6,0} OL{1=Int Watch Log}
M813 C84 L{Harm Eval Log} SR{13680,Circular,No,Normal} I{4ec3,4ed3,4ee3,4ef3,4ec4,4ed4,4ee4,4ef4,4ec5,4ed5,4ee5,4ef5,0,0,0,0,6096,6f14,0} OL{1=Harm Eval Log}
M814 C84 L{IHarm Eval Log} SR{13680,Circular,No,Normal} I{4ec6,4ed6,4ee6,4ef6,4ec7,4ed7,4ee7,4ef7,4ec8,4ed8,4ee8,4ef8,0,0,0,0,6096,6f14,0} OL{1=IHarm Eval Log}
M815 C84 L{Mains Sig Log} SR{13680,Circular,No,Normal} I{4f03,4f13,4f23,b307,b317,4f04,4f14,4f24,b308,b318,4f05,4f15,4f25,b309,b319,0,6096,6f14,0} OL{1=Mains Sig Log}
M816 C84 L{Sig Limit Log} SR{13680,Circular,No,Normal} I{4f6e,4f6f,4f70,4f71,4f72,4f73,4f74,4f75,4f76,4f5f,4f60,4f61,4f62,4f63,4f64,4f65,6096,6f14,0} OL{1=Sig Limit Log}
M817 C84 L{Bin Log} SR{95,Circular,No,Normal} I{4d52,4d61,4d70,4d54,4d63,4d72,4d4c,4d4d,4d4e,4d4f,4d50,4d51,4d53,4d62,4d71,4d80,6096,689b,0} OL{1=Bin Log}
M818 C84 L{Alarm Log} SR{1000,Stop-when-Full,No,Normal} I{6089,608a,608b,608c,6190,6191,6192,6193,6194,6195,588e,581b,5824,5825,5827,5803,609d,6c0d,6eb3} OL{1=Alarm Log}
M819 C84 L{Peak Dmd Log} SR{120,Circular,No,Normal} I{5e2f,5e30,5e31,4807,4808,4809,4813,4815,4816,4817,4818,4819,481e,481f,4820,5e2c,6093,68ae,0} OL{1=Peak Dmd Log}
M81a C84 L{Self Read Log} SR{120,Circular,No,Normal} I{58b0,58b1,58b4,58b5,5fa2,58bc,5c3c,5c41,5c46,5e2f,5e31,4816,4817,4818,4819,489c,60a9,6c05,0} OL{1=Self Read Log}
M81b C84 L{TOU Log} SR{3000,Circular,No,Normal} I{58bc,5c3c,5c41,5c46,58bd,5c3d,5c42,5c47,58be,5c3e,5c43,5c48,5c3b,5c40,5c45,5fa0,6090,6ea8,0} OL{1=TOU Log}
M81c C84 L{Daily Egy Log} SR{400,Circular,No,Normal} I{5fd3,5fd4,5fd5,5fd6,5fd7,4850,4851,4852,485c,485d,485e,5e1f,5e20,5e21,4891,4a92,62a4,6eb4,0} OL{1=Daily Egy Log}
M81d C84 L{Monthly Egy Log} SR{120,Circular,No,Normal} I{5fd8,5fd9,5fda,4b66,4853,4854,4855,4a81,4a93,0,0,0,0,0,0,0,62a4,6eb5,0} OL{1=Monthly Egy Log}
M81e C84 L{Trend Log} SR{27360,Circular,No,Normal} I{5803,5807,580b,580f,5813,5817,581b,5827,5824,5825,488e,4892,0,0,0,0,62a2,6eb6,0} OL{1=Trend Log}
M81f C84 L{Phase Egy Log} SR{9120,Circular,No,Normal} I{5fa3,5fa4,5fa5,5fa6,5fa7,5fa8,5fa9,5faa,5fab,5fac,5fad,5fae,5faf,5fb0,5fb1,0,62a4,6899,0} OL{1=Phase Egy Log}
M820 C84 L{Quadrant Log} SR{9120,Circular,No,Normal} I{58b8,58b9,58ba,58bb,5fcb,5fcc,5fcd,5fce,5fcf,5fd0,5fd1,5fd2,0,0,0,0,62a4,689a,0} OL{1=Quadrant Log}
M821 C84 L{Test Mode Log} SR{200,Circular,No,Normal} I{5fb7,5fb8,5fb9,5fba,5fbb,4bfc,4c24,0,0,0,0,0,0,0,0,0,0,6ea9,0} OL{1=Test Mode Log}
M822 C84 L{MU Log} SR{9120,Circular,No,Normal} I{5fc4,5fc5,5fc6,5fc7,5fc8,5f24,5f28,5f2c,4a7f,0,0,0,0,0,0,0,62a4,6896,0} OL{1=MU Log}
M823 C84 L{Symm Comp Log} SR{13680,Circular,No,Normal} I{5af1,5af2,5af3,5af4,5af5,5af6,5af7,5af8,5af9,5afa,5afb,5afc,0,0,0,0,6096,6eb9,0} OL{1=Symm Comp Log}
M824 C84 L{HME 3s Log} SR{13680,Circular,No,Normal} I{3c74,3c75,3c76,3fdf,3fe0,3fe1,3fee,3fef,3ff0,3ffa,3ffb,3ffc,4c1e,4c1f,0,0,6095,6eb7,0} OL{1=HME 3s Log}
M825 C84 L{Unbal Log} SR{13680,Circular,No,Normal} I{5824,5825,4a7d,4a7b,5af5,5af1,5afb,5af7,0,0,0,0,0,0,0,0,6096,3576,0} OL{1=Unbal Log}
#
# Waveform recorders: the six channels recorded at each sag/swell start and
# end, dip, interruption or swell start and manual trigger ("Wfm Tg
# Mg-Sg/Sw", 2 cycles of delay), and at each transient ("Wfm Tg Mg-Trnst");
# "64x28" (64 samples a cycle, 28 cycles), stop-when-full after 10
# records until their re-arm, enabled by "Wfm Rec Enble". Each COMTRADE module
# gathers one set of six into a record ("Disabled" until a client enables
# it).
M880 C85 L{Wfm Rc V1-Sg/Sw} SR{10,Stop-when-Full,Normal,64x28,2} I{f07,6099,6eac,68b6} OL{1=Wfm Rc V1-Sg/Sw}
M881 C85 L{Wfm Rc V2-Sg/Sw} SR{10,Stop-when-Full,Normal,64x28,2} I{f08,6099,6eac,68b8} OL{1=Wfm Rc V2-Sg/Sw}
M882 C85 L{Wfm Rc V3-Sg/Sw} SR{10,Stop-when-Full,Normal,64x28,2} I{f09,6099,6eac,68ba} OL{1=Wfm Rc V3-Sg/Sw}
M883 C85 L{Wfm Rc I1-Sg/Sw} SR{10,Stop-when-Full,Normal,64x28,2} I{f0a,6099,6eac,68bb} OL{1=Wfm Rc I1-Sg/Sw}
M884 C85 L{Wfm Rc I2-Sg/Sw} SR{10,Stop-when-Full,Normal,64x28,2} I{f0b,6099,6eac,68bc} OL{1=Wfm Rc I2-Sg/Sw}
M885 C85 L{Wfm Rc I3-Sg/Sw} SR{10,Stop-when-Full,Normal,64x28,2} I{f0c,6099,6eac,68bd} OL{1=Wfm Rc I3-Sg/Sw}
M886 C85 L{Wfm Rc V1-Trnst} SR{10,Stop-when-Full,Normal,64x28,0} I{f07,6099,6936,68be} OL{1=Wfm Rc V1-Trnst}
M887 C85 L{Wfm Rc V2-Trnst} SR{10,Stop-when-Full,Normal,64x28,0} I{f08,6099,6936,68bf} OL{1=Wfm Rc V2-Trnst}
M888 C85 L{Wfm Rc V3-Trnst} SR{10,Stop-when-Full,Normal,64x28,0} I{f09,6099,6936,68c4} OL{1=Wfm Rc V3-Trnst}
M889 C85 L{Wfm Rc I1-Trnst} SR{10,Stop-when-Full,Normal,64x28,0} I{f0a,6099,6936,68c5} OL{1=Wfm Rc I1-Trnst}
M88a C85 L{Wfm Rc I2-Trnst} SR{10,Stop-when-Full,Normal,64x28,0} I{f0b,6099,6936,68c6} OL{1=Wfm Rc I2-Trnst}
M88b C85 L{Wfm Rc I3-Trnst} SR{10,Stop-when-Full,Normal,64x28,0} I{f0c,6099,6936,68c7} OL{1=Wfm Rc I3-Trnst}
Mca40 Cce L{COMTRADE Sg/Sw} SR{Disabled,Circular,Normal,10} I{6a38,6a39,6a3a,6a3b,6a3c,6a3d,0} OL{1=CMT Sg/Sw Full,3=CMT Sg/Sw Done}
Mca41 Cce L{COMTRADE Trnst} SR{Disabled,Circular,Normal,10} I{6a3e,6a3f,6a40,6a41,6a42,6a43,0} OL{1=CMT Trnst Full,3=CMT Trnst Done}
#
# Snapshots (Stores): the previous interval's block and sliding demands at
# each interval end, the demand peaks at "Peak Dmd Rset" (before they reset),
# energies and peaks at each self-read, the Power Meter's values at
# "Snapshot Mg", yesterday's and last month's energies at the new day and
# month, the last interval's energies, the rate energies at each rate
# change, the test energies on leaving test mode, and the latest 10-minute,
# harmonics, flicker and sag/swell results.
M1e80 Cac L{Prev Dmd 1} I{5880,5881,5882,5883,5884,5885,5886,5887,60a6,6eaf,0} OL{9=Prev Dmd 1 Done}
M1e81 Cac L{Prev Dmd 2} I{5888,5889,588a,588b,588c,588d,588e,588f,60a6,6eaf,0} OL{9=Prev Dmd 2 Done}
M1e82 Cac L{Prev Dmd 3} I{5dda,5ddb,5ddc,5ddd,5dde,5ddf,5de0,5de1,60a6,6eaf,0} OL{9=Prev Dmd 3 Done}
M1e83 Cac L{Prev Dmd 4} I{5de2,5de3,0,0,0,0,0,0,60a6,6eaf,0} OL{9=Prev Dmd 4 Done}
M1e84 Cac L{Prev SDm 1} I{5de4,5de5,5de6,5de7,5de8,5de9,5dea,5deb,60a6,6eb0,0} OL{9=Prev SDm 1 Done}
M1e85 Cac L{Prev SDm 2} I{5dec,5ded,5dee,5def,5df0,5df1,5f09,5f0a,60a6,6eb0,0} OL{9=Prev SDm 2 Done}
M1e86 Cac L{Prev SDm 3} I{5f0b,5f0c,5f0d,5f0e,5f0f,5f10,5f11,5f12,60a6,6eb0,0} OL{9=Prev SDm 3 Done}
M1e87 Cac L{Prev SDm 4} I{5f13,5f14,0,0,0,0,0,0,60a6,6eb0,0} OL{9=Prev SDm 4 Done}
M1e88 Cac L{Pk Dmd Snp 1} I{58fb,58fc,58fd,58fe,58ff,5e26,5e27,5e28,60a6,68ae,0} OL{9=PkDmdSnp1 Done}
M1e89 Cac L{Pk Dmd Snp 2} I{5e29,5e2a,5e2b,5e2c,5e2d,5e2e,5e2f,5e30,60a6,68ae,0} OL{9=PkDmdSnp2 Done}
M1e8a Cac L{Pk Dmd Snp 3} I{5e31,5e32,5e33,5e34,5e35,5e36,5e37,5e38,60a6,68ae,0} OL{9=PkDmdSnp3 Done}
M1e8b Cac L{Pk Dmd Snp 4} I{5e39,5e3a,0,0,0,0,0,0,60a6,68ae,0} OL{9=PkDmdSnp4 Done}
M1e8c Cac L{Self Read 1} I{58b0,58b1,58b4,58b5,5fa2,58b3,58b7,5fa1,60a6,6c05,0} OL{9=SelfRead1 Done}
M1e8d Cac L{Self Read 2} I{58bc,5c3c,5c41,5c46,58bd,5c3d,5c42,5c47,60a6,6c05,0} OL{9=SelfRead2 Done}
M1e8e Cac L{Self Read 3} I{58be,5c3e,5c43,5c48,5c3b,5c40,5c45,5fa0,60a6,6c05,0} OL{9=SelfRead3 Done}
M1e8f Cac L{Self Read 4} I{4816,4817,4818,4819,5e2f,5e31,489c,488d,60a6,6c05,0} OL{9=SelfRead4 Done}
M1e90 Cac L{PM Snp 1} I{5800,5801,5802,5803,5804,5805,5806,5807,60a6,6c06,0} OL{9=PM Snp 1 Done}
M1e91 Cac L{PM Snp 2} I{5808,5809,580a,580b,580c,580d,580e,580f,60a6,6c06,0} OL{9=PM Snp 2 Done}
M1e92 Cac L{PM Snp 3} I{5810,5811,5812,5813,5814,5815,5816,5817,60a6,6c06,0} OL{9=PM Snp 3 Done}
M1e93 Cac L{PM Snp 4} I{5818,5819,581a,581b,5824,5825,5827,61fb,60a6,6c06,0} OL{9=PM Snp 4 Done}
M1e94 Cac L{PM Snp 5} I{61fc,61fd,61fe,6000,0,0,0,0,60a6,6c06,0} OL{9=PM Snp 5 Done}
M1e95 Cac L{MU Snp 1} I{5b23,5b24,5b25,5b26,5b27,5b28,5b29,5b2a,60a6,6c06,0} OL{9=MU Snp 1 Done}
M1e96 Cac L{MU Snp 2} I{5b2b,5b2c,5b2d,5b2e,5b2f,5b30,5b31,5b32,60a6,6c06,0} OL{9=MU Snp 2 Done}
M1e97 Cac L{MU Snp 3} I{5b33,5b34,5b35,5b36,5b37,5b38,5b39,5b3a,60a6,6c06,0} OL{9=MU Snp 3 Done}
M1e98 Cac L{Yesterday Egy} I{5fd3,5fd4,5fd5,5fd6,5fd7,4850,4852,0,60a6,6ff8,0} OL{9=YesterdayE Done}
M1e99 Cac L{Last Month Egy} I{5fd8,5fd9,5fda,4b66,4853,4855,0,0,60a6,6ff7,0} OL{9=LastMonthE Done}
M1e9a Cac L{Prev Intvl Egy} I{5fb2,5fb3,5fb4,5fb5,5fb6,0,0,0,60a6,6a82,0} OL{9=PrevIntvlE Done}
M1e9b Cac L{Rate Chg Snp 1} I{58bc,5c3c,5c41,5c46,58bd,5c3d,5c42,5c47,60a6,6ea8,0} OL{9=RateChgSnp Done}
M1e9c Cac L{Rate Chg Snp 2} I{58be,5c3e,5c43,5c48,58bf,5c3f,5c44,5f9f,60a6,6ea8,0} OL{9=RateChgSnp Done}
M1e9d Cac L{Rate Chg Snp 3} I{5c3b,5c40,5c45,5fa0,6234,623c,6244,624c,60a6,6ea8,0} OL{9=RateChgSnp Done}
M1e9e Cac L{Test Egy Snp} I{5fb7,5fb8,5fb9,5fba,5fbb,0,0,0,60a6,6f17,0} OL{9=TestEgySnp Done}
M1e9f Cac L{PQ 10m Snp} I{b2ec,b2ed,b2ee,b2ef,b2f0,b2f1,b2f8,b2fa,60a6,6a98,0} OL{9=PQ 10m Snp Done}
M1ea0 Cac L{Harm Snp 1} I{593f,5981,59c3,5a05,5a48,5a8b,488e,4892,60a6,6c08,0} OL{9=Harm Snp 1 Done}
M1ea1 Cac L{Harm Snp 2} I{3c74,3c75,3c76,3fdf,3fe0,3fe1,4c1e,4c1f,60a6,6c08,0} OL{9=Harm Snp 2 Done}
M1ea2 Cac L{Flicker Snp} I{4d3c,4d3e,4d40,4d42,4d44,4d46,0,0,60a6,6f15,0} OL{9=FlickerSnp Done}
M1ea3 Cac L{Sag Snp} I{5afd,5aff,5b01,5b07,5b09,5b0f,5b11,5dd8,60a6,6a95,0} OL{9=Sag Snp Done}
#
# Time Of Use: winter and summer rates, two holidays, quarterly self-reads,
# enabled by "TOU Enble"; its rate outputs drive the TOU energies and peaks.
M1f00 Cad L{Time Of Use} SR{NOV01-APR30,A 00:00@, B 07:00@, C 11:00@, B 17:00@, A 21:00.,A 00:00.,,,A 00:00.,MAY01-OCT31,A 00:00@, B 07:00@, D 12:00@, B 18:00@, A 22:00.,A 00:00@, B 12:00@, A 18:00.,,,A 00:00.,,,,,,,,,,,,,MON-FRI,SAT-SUN,,,JAN01@, DEC25,JAN01@, APR01@, JUL01@, OCT01} I{6090,5b7d} OL{1=Rate A Active,2=Rate B Active,3=Rate C Active,4=Rate D Active,25=TOU Self Read}
#
# The eleven Digital Inputs (pulse mode, not logged, 15 ms debounce), counted
# by the input counters; the thirteen Digital Outputs, one per relay port
# (eight on the I/O expander, five on board), each driven by its alarm gate;
# the Pulser of the delivered and received energy pulses (no port); the
# watt-hour and var-hour LED Calibration Pulsers and four KYZ-style ones of
# delivered and received energy without a port; four Analog Outputs of 1 to
# 100.
M280 C88 L{Exp Input 1} SR{Pulse,Log Off,Non-Inverting,0.015,I/O Exp In 1} OL{1=Exp Input 1}
M281 C88 L{Exp Input 2} SR{Pulse,Log Off,Non-Inverting,0.015,I/O Exp In 2} OL{1=Exp Input 2}
M282 C88 L{Exp Input 3} SR{Pulse,Log Off,Non-Inverting,0.015,I/O Exp In 3} OL{1=Exp Input 3}
M283 C88 L{Exp Input 4} SR{Pulse,Log Off,Non-Inverting,0.015,I/O Exp In 4} OL{1=Exp Input 4}
M284 C88 L{Exp Input 5} SR{Pulse,Log Off,Non-Inverting,0.015,I/O Exp In 5} OL{1=Exp Input 5}
M285 C88 L{Exp Input 6} SR{Pulse,Log Off,Non-Inverting,0.015,I/O Exp In 6} OL{1=Exp Input 6}
M286 C88 L{Exp Input 7} SR{Pulse,Log Off,Non-Inverting,0.015,I/O Exp In 7} OL{1=Exp Input 7}
M287 C88 L{Exp Input 8} SR{Pulse,Log Off,Non-Inverting,0.015,I/O Exp In 8} OL{1=Exp Input 8}
M288 C88 L{Onb Input 1} SR{Pulse,Log Off,Non-Inverting,0.015,On-Board FormA 1} OL{1=Onb Input 1}
M289 C88 L{Onb Input 2} SR{Pulse,Log Off,Non-Inverting,0.015,On-Board FormA 2} OL{1=Onb Input 2}
M28a C88 L{Onb Input 3} SR{Pulse,Log Off,Non-Inverting,0.015,On-Board FormA 3} OL{1=Onb Input 3}
M300 C89 L{Dmd Relay} SR{Log Off,Non-Inverting,0,I/O Exp FormC 1} I{6197,0,0,0} OL{1=Dmd Relay}
M301 C89 L{PF Relay} SR{Log Off,Non-Inverting,0,I/O Exp FormC 2} I{6198,0,0,0} OL{1=PF Relay}
M302 C89 L{V Relay} SR{Log Off,Non-Inverting,0,I/O Exp FormC 3} I{6199,0,0,0} OL{1=V Relay}
M303 C89 L{I Relay} SR{Log Off,Non-Inverting,0,I/O Exp FormC 4} I{619a,0,0,0} OL{1=I Relay}
M304 C89 L{Freq Relay} SR{Log Off,Non-Inverting,0,I/O Exp FormA 1} I{6288,0,0,0} OL{1=Freq Relay}
M305 C89 L{THD Relay} SR{Log Off,Non-Inverting,0,I/O Exp FormA 2} I{6289,0,0,0} OL{1=THD Relay}
M306 C89 L{Unbal Relay} SR{Log Off,Non-Inverting,0,I/O Exp FormA 3} I{628a,0,0,0} OL{1=Unbal Relay}
M307 C89 L{Rev Flow Relay} SR{Log Off,Non-Inverting,0,I/O Exp FormA 4} I{628b,0,0,0} OL{1=Rev Flow Relay}
M308 C89 L{Sag Relay} SR{Log Off,Non-Inverting,0,On-Board FormC 1} I{628c,0,0,0} OL{1=Sag Relay}
M309 C89 L{Dip Relay} SR{Log Off,Non-Inverting,0,On-Board FormC 2} I{628d,0,0,0} OL{1=Dip Relay}
M30a C89 L{Alarm Relay} SR{Log Off,Non-Inverting,0,On-Board FormC 3} I{628e,0,0,0} OL{1=Alarm Relay}
M30b C89 L{Test Relay} SR{Log Off,Non-Inverting,0,On-Board FormC 4} I{628f,0,0,0} OL{1=Test Relay}
M30c C89 L{Power Up Relay} SR{Log Off,Non-Inverting,0,On-Board FormA Out 1} I{6290,0,0,0} OL{1=Power Up Relay}
M380 C8a L{kWh Pulser} SR{0.100,KYZ,Non-Inverting,NotUsed} I{6ead}
M1080 Cae L{kWh LED} SR{0.050,1.8,Absolute,Pulse,WATT LED} I{580f,609f} OL{3=kWh LED}
M1081 Cae L{kVARh LED} SR{0.050,1.8,Absolute,Pulse,VAR LED} I{5813,609f} OL{3=kVARh LED}
M1082 Cae L{kWh Del KYZ} SR{0.050,1.8,Forward,KYZ,NotUsed} I{580f,609e} OL{3=kWh Del KYZ}
M1083 Cae L{kWh Rec KYZ} SR{0.050,1.8,Reverse,KYZ,NotUsed} I{580f,609e} OL{3=kWh Rec KYZ}
M1084 Cae L{kVARh Del KYZ} SR{0.050,1.8,Forward,KYZ,NotUsed} I{5813,609e} OL{3=kVARh Del KYZ}
M1085 Cae L{kVARh Rec KYZ} SR{0.050,1.8,Reverse,KYZ,NotUsed} I{5813,609e} OL{3=kVARh Rec KYZ}
M200 Caf L{V unbal AO} SR{1.0,100.0,I/O Exp AnOut 1} I{5824} OL{1=V unbal AO}
M201 Caf L{I unbal AO} SR{1.0,100.0,I/O Exp AnOut 2} I{5825} OL{1=I unbal AO}
M202 Caf L{I avg AO} SR{1.0,100.0,I/O Exp AnOut 3} I{580b} OL{1=I avg AO}
M203 Caf L{kW tot AO} SR{1.0,100.0,I/O Exp AnOut 4} I{580f} OL{1=kW tot AO}
#
# Modbus maps (Modbus Slave), 32 registers apart from 40011: energies and
# rate energies (unsigned 32-bit, in Wh), powers and demands (signed 32-bit,
# in W), "Amp/freq/unbal" (currents, frequency, unbalance, hundredths) and
# "Volts" (voltages, tenths) as 16-bit words, packed status words, the
# harmonics, power-quality, counter, loss, MU and symmetrical-component
# values, and four maps that clients write ("Input Mode").
M1680 Ca0 L{MB Energy} SR{Unsigned 32B,40011,Yes,0.0,2147483.647,0,2147483647} I{58b0,58b1,58b2,58b4,58b5,58b6,5fa2,5fa1,58b8,58b9,58ba,58bb,5fd3,5fd4,5fd8,5fd9}
M1681 Ca0 L{MB TOU Energy} SR{Unsigned 32B,40043,Yes,0.0,2147483.647,0,2147483647} I{58bc,5c3c,5c41,5c46,58bd,5c3d,5c42,5c47,58be,5c3e,5c43,5c48,5c3b,5c40,5c45,5fa0}
M1682 Ca0 L{MB Power} SR{Signed 32B,40075,Yes,-2147483.647,2147483.647,-2147483647,2147483647} I{580c,580d,580e,580f,5810,5811,5812,5813,5814,5815,5816,5817,5818,5819,581a,581b}
M1683 Ca0 L{MB Demand} SR{Signed 32B,40107,Yes,-2147483.647,2147483.647,-2147483647,2147483647} I{588e,588f,5dda,5f09,5f0a,5f0b,4faa,4fab,4fac,589e,589f,5df2,5888,5889,588a,588b}
M1684 Ca0 L{MB Peak Dmd} SR{Signed 32B,40139,Yes,-2147483.647,2147483.647,-2147483647,2147483647} I{5e2f,5e30,5e31,4807,4808,4809,4813,4814,4815,4816,4817,4818,4819,5e2c,4850,4853}
M1685 Ca0 L{Amp/freq/unbal} SR{Unsigned 16B,40171,Yes,0.0,655.35,0,65535} I{5808,5809,580a,580b,5825,5827,5824,588b,4f6e,5888,5889,588a,4f76,58eb,58ec,58cc}
M1686 Ca0 L{Volts} SR{Unsigned 16B,40203,Yes,0.0,6553.5,0,65535} I{5800,5801,5802,5803,5804,5805,5806,5807,5883,5887,58e3,3c74,58c3,58e7,58c7,5824}
M1687 Ca0 L{MB PF/Quadrant} SR{Packed Boolean,40235,No,-32767.0,32767.0,-32767,32767} I{61fb,61fc,61fd,61fe,6000,629a,629b,629c,629d,629e,629f,6234,623c,6244,624c,609b}
M1688 Ca0 L{MB Alarms} SR{Packed Boolean,40267,No,-32767.0,32767.0,-32767,32767} I{6089,608a,608b,608c,6190,6191,6192,6193,6194,6195,6196,62a5,62a0,62a1,6299,0}
M1689 Ca0 L{MB Relays} SR{Packed Boolean,40299,No,-32767.0,32767.0,-32767,32767} I{6027,6028,6029,602a,602b,602c,602d,602e,602f,6030,6031,6032,6033,608e,618f,0}
M168a Ca0 L{MB Harmonics} SR{Unsigned 16B,40331,Yes,0.0,655.35,0,65535} I{593f,5981,59c3,5a05,5a48,5a8b,5941,5983,59c5,5a07,5a4a,5a8d,488e,4892,4c1e,4c1f}
M168b Ca0 L{MB PQ} SR{Unsigned 16B,40363,Yes,0.0,655.35,0,65535} I{4d3c,4d3e,4d40,4d42,4d44,4d46,4f70,4f71,4f72,4ed3,4ed4,4ed5,4f13,4f14,4f15,4c21}
M168c Ca0 L{MB Counters} SR{Unsigned 32B,40395,No,0.0,2147483647.0,0,2147483647} I{5ad2,5ad3,5ad4,5ad5,5ad6,5ad7,5ad8,5ad9,5ada,5c49,5c4a,5c4b,3eab,3eaa,5c4c,5c4d}
M168d Ca0 L{MB Losses} SR{Signed 32B,40427,Yes,-2147483.647,2147483.647,-2147483647,2147483647} I{5fbc,5fbd,5fbe,5fbf,5fc0,5fc1,5fc2,5fc3,5fc9,5fca,5b3e,5b46,5b4e,5b56,5b5e,5b66}
M168e Ca0 L{MB MU Values} SR{Unsigned 16B,40459,Yes,0.0,655.35,0,65535} I{5b23,5b24,5b25,5b26,5b27,5b28,5b29,5b2a,5b2b,5b2c,5b2d,5b2e,5b32,5b36,5b3a,0}
M168f Ca0 L{MB Symm Comp} SR{Signed 16B,40491,Yes,-3276.7,3276.7,-32767,32767} I{5af1,5af2,5af3,5af4,5af5,5af6,5af7,5af8,5af9,5afa,5afb,5afc,0,0,0,0}
M1690 Ca0 L{MB Input 1} SR{Unsigned 16B Input Mode,40523,No,-32767.0,32767.0,-32767,32767} I{0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0}
M1691 Ca0 L{MB Input 2} SR{Unsigned 16B Input Mode,40555,No,-32767.0,32767.0,-32767,32767} I{0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0}
M1692 Ca0 L{MB Input 3} SR{Unsigned 16B Input Mode,40587,No,-32767.0,32767.0,-32767,32767} I{0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0}
M1693 Ca0 L{MB Input 4} SR{Unsigned 16B Input Mode,40619,No,-32767.0,32767.0,-32767,32767} I{0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0}
#
# DNP slave: the points of the meter's DNP3 slave (DNP Slave Export), scaled
# to whole numbers that the 16-bit analog objects carry, each reporting a
# change event beyond its dead-band: analog points 0-3 Vln a to avg and 4-7
# Vll ab to avg (0.1 V), 8-11 I a to avg (mA), 12-23 kW, kVAR and kVA a to
# tot (W, VAR, VA, within +-30 kW), 24-35 PF signed, lead and lag a to tot
# (thousandths), 36-37 V and I unbalance and 40 the frequency
# (hundredths); binary points 0-10 the states of Digital Inputs 1 to 11.
# The three DNP ports (DNP Slave Options) keep their factory setup: no comm
# port, so no DNP3 port runs until one is chosen.
M1980 Ca5 SR{0,Analog Input,Enable Event Objects,5,Disable Frozen Static Objects,Disable Frozen Event Objects,Class 2,ON,0.0,3000.0,0.0,30000.0} I{5800,5801,5802,5803,0}
M1981 Ca5 SR{4,Analog Input,Enable Event Objects,5,Disable Frozen Static Objects,Disable Frozen Event Objects,Class 2,ON,0.0,3000.0,0.0,30000.0} I{5804,5805,5806,5807,0}
M1982 Ca5 SR{8,Analog Input,Enable Event Objects,50,Disable Frozen Static Objects,Disable Frozen Event Objects,Class 2,ON,0.0,30.0,0.0,30000.0} I{5808,5809,580a,580b,0}
M1983 Ca5 SR{12,Analog Input,Enable Event Objects,50,Disable Frozen Static Objects,Disable Frozen Event Objects,Class 2,ON,-30.0,30.0,-30000.0,30000.0} I{580c,580d,580e,580f,0}
M1984 Ca5 SR{16,Analog Input,Enable Event Objects,50,Disable Frozen Static Objects,Disable Frozen Event Objects,Class 2,ON,-30.0,30.0,-30000.0,30000.0} I{5810,5811,5812,5813,0}
M1985 Ca5 SR{20,Analog Input,Enable Event Objects,50,Disable Frozen Static Objects,Disable Frozen Event Objects,Class 2,ON,-30.0,30.0,-30000.0,30000.0} I{5814,5815,5816,5817,0}
M1986 Ca5 SR{24,Analog Input,Enable Event Objects,10,Disable Frozen Static Objects,Disable Frozen Event Objects,Class 2,ON,-1.0,1.0,-1000.0,1000.0} I{5818,5819,581a,581b,0}
M1987 Ca5 SR{28,Analog Input,Enable Event Objects,10,Disable Frozen Static Objects,Disable Frozen Event Objects,Class 2,ON,-1.0,1.0,-1000.0,1000.0} I{581c,581d,581e,581f,0}
M1988 Ca5 SR{32,Analog Input,Enable Event Objects,10,Disable Frozen Static Objects,Disable Frozen Event Objects,Class 2,ON,-1.0,1.0,-1000.0,1000.0} I{5820,5821,5822,5823,0}
M1989 Ca5 SR{36,Analog Input,Enable Event Objects,10,Disable Frozen Static Objects,Disable Frozen Event Objects,Class 2,ON,0.0,100.0,0.0,10000.0} I{5824,5825,0,0,0}
M198a Ca5 SR{40,Analog Input,Enable Event Objects,5,Disable Frozen Static Objects,Disable Frozen Event Objects,Class 2,ON,0.0,100.0,0.0,10000.0} I{5827,0,0,0,0}
M198b Ca5 SR{0,Binary Input,Enable Event Objects,0,Disable Frozen Static Objects,Disable Frozen Event Objects,Class 1,OFF,0.0,0.0,0.0,0.0} I{6001,6002,6003,6004,0}
M198c Ca5 SR{4,Binary Input,Enable Event Objects,0,Disable Frozen Static Objects,Disable Frozen Event Objects,Class 1,OFF,0.0,0.0,0.0,0.0} I{6005,6006,6007,6008,0}
M198d Ca5 SR{8,Binary Input,Enable Event Objects,0,Disable Frozen Static Objects,Disable Frozen Event Objects,Class 1,OFF,0.0,0.0,0.0,0.0} I{6009,600a,600b,0,0}
M1a80 Ca6 SR{Single-Bit Binary Input,Binary Input Change Without Time,25,16-Bit Binary Counter Without Flag,16-Bit Frozen Counter Without Flag,16-Bit Frozen Counter Event Without Time,25,16-Bit Counter Change Event Without Time,25,16-Bit Analog Input Without Flag,16-Bit Frozen Analog Input Without Flag,16-Bit Frozen Analog Event Without Time,25,16-Bit Analog Change Event Without Time,50,16-Bit Analog Output Status,10.000,86400,2048,Never,2.000,0,When reporting Event Data,None,Disabled,All Classes,1,60,3,None,100}
M1a81 Ca6 SR{Single-Bit Binary Input,Binary Input Change Without Time,25,16-Bit Binary Counter Without Flag,16-Bit Frozen Counter Without Flag,16-Bit Frozen Counter Event Without Time,25,16-Bit Counter Change Event Without Time,25,16-Bit Analog Input Without Flag,16-Bit Frozen Analog Input Without Flag,16-Bit Frozen Analog Event Without Time,25,16-Bit Analog Change Event Without Time,50,16-Bit Analog Output Status,10.000,86400,2048,Never,2.000,0,When reporting Event Data,None,Disabled,All Classes,1,60,3,None,100}
M1a82 Ca6 SR{Single-Bit Binary Input,Binary Input Change Without Time,25,16-Bit Binary Counter Without Flag,16-Bit Frozen Counter Without Flag,16-Bit Frozen Counter Event Without Time,25,16-Bit Counter Change Event Without Time,25,16-Bit Analog Input Without Flag,16-Bit Frozen Analog Input Without Flag,16-Bit Frozen Analog Event Without Time,25,16-Bit Analog Change Event Without Time,50,16-Bit Analog Output Status,10.000,86400,2048,Never,2.000,0,When reporting Event Data,None,Disabled,All Classes,1,60,3,None,100}
# Modbus master: the Modbus Master Options module with its factory setups (no
# serial port, no TCP connection string), online. A program started with -M
# runs the master on the TCP connections configured here.
M2a80 Cc0 SR{None,None,None,None,Enter IP Address,Enter IP Address,Enter IP Address,Enter IP Address,Enter IP Address,Enter IP Address,Enter IP Address,Enter IP Address,Enter IP Address,Enter IP Address}
#
# Front panel: the Display Options module; the Scroll modules of the normal,
# alternate and test display modes, each fed by the panel's scroll pulses (Up
# 26818, Down 26819, Freeze 26817) and enabled in its own mode (normal display
# outside test mode, alternate display outside test mode, test mode); the data
# screens, one Display module per trigger in use: normal triggers 1 to 8,
# alternate 1 to 33 ("Harm V1" at 10, "Frequency" at 33), test 1 to 3.
M1d80 Caa L{Display Options} SR{LD/LG,1000.0,MM/DD/YYYY,Display DST,1.XX,1.XXX,1.XXX,5,300,1 s,2160000,1800,1000,Divide,Allowed,Instrument}
M1e00 Cab L{Norm Scroll SD} SR{6,8,60} I{68c2,68c3,68c1,608e}
M1e01 Cab L{Alt Scroll SD} SR{6,33,60} I{68c2,68c3,68c1,618f}
M1e02 Cab L{Test Scroll SD} SR{6,3,60} I{68c2,68c3,68c1,609b}
M1d00 Ca9 L{Phase Volts} SR{Four Parameter,Phase Voltages,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5800,5801,5802,5803,6c0e,0,0}
M1d01 Ca9 L{Line Volts} SR{Four Parameter,Line Voltages,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5804,5805,5806,5807,6c0f,0,0}
M1d02 Ca9 L{Amps} SR{Four Parameter,Currents,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5808,5809,580a,580b,6c10,0,0}
M1d03 Ca9 L{Power Totals} SR{Four Parameter,Power Totals,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{580f,5813,5817,581b,6c11,0,0}
M1d04 Ca9 L{kWh del/rec} SR{Two Parameter,kWh Delivered/Received,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{58b0,58b1,0,0,6c12,0,0}
M1d05 Ca9 L{kW Demand} SR{Two Parameter with Timestamp,kW Demand,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{588e,5e2f,0,0,6c13,0,0}
M1d06 Ca9 L{Date and Time} SR{Date and Time (Local Time),Date and Time,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6c14,0,0}
M1d07 Ca9 L{Phasors} SR{Vector Diagram,Phasors,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6c15,0,0}
M1d08 Ca9 L{kW} SR{Four Parameter,kW,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{580c,580d,580e,580f,6c22,0,0}
M1d09 Ca9 L{kVAR} SR{Four Parameter,kVAR,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5810,5811,5812,5813,6c23,0,0}
M1d0a Ca9 L{kVA} SR{Four Parameter,kVA,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5814,5815,5816,5817,6c24,0,0}
M1d0b Ca9 L{Power Factor} SR{Four Parameter,Power Factor,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5818,5819,581a,581b,6c25,0,0}
M1d0c Ca9 L{kVARh del/rec} SR{Two Parameter,kVARh Delivered/Received,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{58b4,58b5,0,0,6c26,0,0}
M1d0d Ca9 L{kVAh} SR{Two Parameter,kVAh and Ah,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5fa2,5fa1,0,0,6c27,0,0}
M1d0e Ca9 L{Unbalance} SR{Two Parameter,Unbalance,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5824,5825,0,0,6c28,0,0}
M1d0f Ca9 L{Volts Demand} SR{Four Parameter,Voltage Demand,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5880,5881,5882,5883,6c29,0,0}
M1d10 Ca9 L{Amps Demand} SR{Four Parameter,Current Demand,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5888,5889,588a,588b,6c2a,0,0}
M1d11 Ca9 L{Harm V1} SR{Harmonics V1,V1 Harmonics,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6c2b,0,0}
M1d12 Ca9 L{Harm V2} SR{Harmonics V2,V2 Harmonics,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6c2c,0,0}
M1d13 Ca9 L{Harm V3} SR{Harmonics V3,V3 Harmonics,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6c2d,0,0}
M1d14 Ca9 L{Harm I1} SR{Harmonics I1,I1 Harmonics,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6c2e,0,0}
M1d15 Ca9 L{Harm I2} SR{Harmonics I2,I2 Harmonics,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6c2f,0,0}
M1d16 Ca9 L{Harm I3} SR{Harmonics I3,I3 Harmonics,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6c30,0,0}
M1d17 Ca9 L{Power Demand} SR{Three Parameter,Power Demand,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{588e,588f,5dda,0,6c31,0,0}
M1d18 Ca9 L{Peak Demand} SR{Three Parameter with Timestamp,Peak Demand,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5e2f,5e30,5e31,0,6c32,0,0}
M1d19 Ca9 L{Rolling Demand} SR{Three Parameter,Rolling Demand,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{4faa,4fab,4fac,0,6c33,0,0}
M1d1a Ca9 L{Pred Demand} SR{Three Parameter,Predicted Demand,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{589e,589f,5df2,0,6c34,0,0}
M1d1b Ca9 L{Net Energy} SR{Two Parameter,Net Energy,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{58b3,58b7,0,0,6c35,0,0}
M1d1c Ca9 L{Loss Energy} SR{Two Parameter,Loss Energy,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{4a82,4a94,0,0,6dca,0,0}
M1d1d Ca9 L{Name Plate 1} SR{Name Plate 1,Name Plate 1,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6dcb,0,0}
M1d1e Ca9 L{Name Plate 2} SR{Name Plate 2,Name Plate 2,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6dcc,0,0}
M1d1f Ca9 L{Event Log} SR{Event Log,Event Log,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6dcd,0,0}
M1d20 Ca9 L{Date} SR{Date (Local Time),Date,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6dce,0,0}
M1d21 Ca9 L{Time} SR{Time (Local Time),Time,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6dcf,0,0}
M1d22 Ca9 L{kVARh Disk} SR{Disk Simulator,kVARh Disk,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{3fc6,0,0,0,6dd0,0,0}
M1d23 Ca9 L{TOU kWh del} SR{Four Parameter,TOU kWh Delivered,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{58bc,5c3c,5c41,5c46,6dd1,0,0}
M1d24 Ca9 L{kW blk pk dl AB} SR{Two Parameter with Timestamp,kW Block Peak Rates A/B,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{4816,4817,0,0,6dd2,0,0}
M1d25 Ca9 L{PB/PS kVA rb mx} SR{Two Parameter,kVA Rolling Block Max,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{4809,48b6,0,0,6dd3,0,0}
M1d26 Ca9 L{Active Rate} SR{Four Parameter,Active Rate,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{6234,623c,6244,624c,6dd4,0,0}
M1d27 Ca9 L{Active Season} SR{Four Parameter,Active Season,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{6254,625c,6264,626c,6dd5,0,0}
M1d28 Ca9 L{Frequency} SR{One Parameter,Frequency,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5827,0,0,0,6dd6,0,0}
M1d29 Ca9 L{All Segments} SR{All Segments,All Segments,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6c36,0,0}
M1d2a Ca9 L{kWh Disk} SR{Disk Simulator,kWh Disk,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{3fc5,0,0,0,6c37,0,0}
M1d2b Ca9 L{Test Energies} SR{Four Parameter,Test Energies,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5fb7,5fb8,5fb9,5fba,6c38,0,0}
#
# IEC 61850 logical nodes, one each, read by the stack while it runs: MMXU
# on the Power Meter's powers, power factors, frequency, voltages and
# currents; MMTR on the energies (total VAh, net, delivered and received
# Wh and VArh); MSTA on the demands and their extremes; MSQI on the
# symmetrical components; the custom analog and digital nodes with every
# input unlinked; the on-board and expansion GGIO nodes on the Digital
# Outputs' and Digital Inputs' states, every control mode "VYN Input";
# MHAI on the harmonic registers, the Harmonics Measurement modules 1 to 6
# and the frequency.
Mc800 Cc5 I{580f,5813,5817,581b,5827,5804,5805,5806,5800,5801,5802,5808,5809,580a,580c,580d,580e,5810,5811,5812,5814,5815,5816,5818,5819,581a}
Mc840 Cc6 I{5fa2,58b3,58b7,58b0,58b4,58b1,58b5}
Mc880 Cc7 I{5dda,58ef,58cf,588e,58ed,58cd,588f,58ee,58ce}
Mc8c0 Cc8 I{5af9,5afa,5afb,5afc,5af7,5af8,5af3,5af4,5af5,5af6,5af1,5af2}
Mc900 Cc9 I{0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0}
Mc940 Cca I{0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0}
Mc980 Ccb SR{VYN Input,VYN Input,VYN Input,VYN Input,VYN Input} I{602f,6030,6031,6032,6033,6009,600a,600b}
Mc9c0 Ccc SR{VYN Input,VYN Input,VYN Input,VYN Input,VYN Input,VYN Input,VYN Input,VYN Input} I{602e,6027,6028,6029,602a,602b,602c,602d,6001,6002,6003,6004,6005,6006,6007,6008}
Mca00 Ccd I{5900,5942,5984,59c6,5a09,5a4c,3800,3801,3802,3803,3804,3805,5827}
