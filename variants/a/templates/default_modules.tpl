# Default framework of variant A: one module per line, installed at start-up
# (unless -n is given) and by the console command "f".
#
# The Sliding Window Demand modules come first: block (15 min) and sliding
# (3 x 5 min) demand of the Power Meter's and the MU Power Meter's values,
# one-minute rolling demand of the totals, all reset by "Peak Dmd Rset".
M400 C80 L{Vln a Dmd} SR{900,1,70,End of Sub-Interval} I{5800,0,0,68ae} OL{1=Vln a Dmd,2=Vln a Prd}
M401 C80 L{Vln b Dmd} SR{900,1,70,End of Sub-Interval} I{5801,0,0,68ae} OL{1=Vln b Dmd,2=Vln b Prd}
M402 C80 L{Vln c Dmd} SR{900,1,70,End of Sub-Interval} I{5802,0,0,68ae} OL{1=Vln c Dmd,2=Vln c Prd}
M403 C80 L{Vln avg Dmd} SR{900,1,70,End of Sub-Interval} I{5803,0,0,68ae} OL{1=Vln avg Dmd,2=Vln avg Prd}
M404 C80 L{Vll ab Dmd} SR{900,1,70,End of Sub-Interval} I{5804,0,0,68ae} OL{1=Vll ab Dmd,2=Vll ab Prd}
M405 C80 L{Vll bc Dmd} SR{900,1,70,End of Sub-Interval} I{5805,0,0,68ae} OL{1=Vll bc Dmd,2=Vll bc Prd}
M406 C80 L{Vll ca Dmd} SR{900,1,70,End of Sub-Interval} I{5806,0,0,68ae} OL{1=Vll ca Dmd,2=Vll ca Prd}
M407 C80 L{Vll avg Dmd} SR{900,1,70,End of Sub-Interval} I{5807,0,0,68ae} OL{1=Vll avg Dmd,2=Vll avg Prd}
M408 C80 L{I a Dmd} SR{900,1,70,End of Sub-Interval} I{5808,0,0,68ae} OL{1=I a Dmd,2=I a Prd}
M409 C80 L{I b Dmd} SR{900,1,70,End of Sub-Interval} I{5809,0,0,68ae} OL{1=I b Dmd,2=I b Prd}
M40a C80 L{I c Dmd} SR{900,1,70,End of Sub-Interval} I{580a,0,0,68ae} OL{1=I c Dmd,2=I c Prd}
M40b C80 L{I avg Dmd} SR{900,1,70,End of Sub-Interval} I{580b,0,0,68ae} OL{1=I avg Dmd,2=I avg Prd}
M40c C80 L{kW a Dmd} SR{900,1,70,End of Sub-Interval} I{580c,0,0,68ae} OL{1=kW a Dmd,2=kW a Prd}
M40d C80 L{kW b Dmd} SR{900,1,70,End of Sub-Interval} I{580d,0,0,68ae} OL{1=kW b Dmd,2=kW b Prd}
M40e C80 L{kW c Dmd} SR{900,1,70,End of Sub-Interval} I{580e,0,0,68ae} OL{1=kW c Dmd,2=kW c Prd}
M40f C80 L{kW tot Dmd} SR{900,1,70,End of Sub-Interval} I{580f,0,0,68ae} OL{1=kW tot Dmd,2=kW tot Prd}
M410 C80 L{kVAR a Dmd} SR{900,1,70,End of Sub-Interval} I{5810,0,0,68ae} OL{1=kVAR a Dmd,2=kVAR a Prd}
M411 C80 L{kVAR b Dmd} SR{900,1,70,End of Sub-Interval} I{5811,0,0,68ae} OL{1=kVAR b Dmd,2=kVAR b Prd}
M412 C80 L{kVAR c Dmd} SR{900,1,70,End of Sub-Interval} I{5812,0,0,68ae} OL{1=kVAR c Dmd,2=kVAR c Prd}
M413 C80 L{kVAR tot Dmd} SR{900,1,70,End of Sub-Interval} I{5813,0,0,68ae} OL{1=kVAR tot Dmd,2=kVAR tot Prd}
M414 C80 L{kVA a Dmd} SR{900,1,70,End of Sub-Interval} I{5814,0,0,68ae} OL{1=kVA a Dmd,2=kVA a Prd}
M415 C80 L{kVA b Dmd} SR{900,1,70,End of Sub-Interval} I{5815,0,0,68ae} OL{1=kVA b Dmd,2=kVA b Prd}
M416 C80 L{kVA c Dmd} SR{900,1,70,End of Sub-Interval} I{5816,0,0,68ae} OL{1=kVA c Dmd,2=kVA c Prd}
M417 C80 L{kVA tot Dmd} SR{900,1,70,End of Sub-Interval} I{5817,0,0,68ae} OL{1=kVA tot Dmd,2=kVA tot Prd}
M418 C80 L{Vln a SDm} SR{300,3,70,End of Sub-Interval} I{5800,0,0,68ae} OL{1=Vln a SDm,2=Vln a SPr}
M419 C80 L{Vln b SDm} SR{300,3,70,End of Sub-Interval} I{5801,0,0,68ae} OL{1=Vln b SDm,2=Vln b SPr}
M41a C80 L{Vln c SDm} SR{300,3,70,End of Sub-Interval} I{5802,0,0,68ae} OL{1=Vln c SDm,2=Vln c SPr}
M41b C80 L{Vln avg SDm} SR{300,3,70,End of Sub-Interval} I{5803,0,0,68ae} OL{1=Vln avg SDm,2=Vln avg SPr}
M41c C80 L{Vll ab SDm} SR{300,3,70,End of Sub-Interval} I{5804,0,0,68ae} OL{1=Vll ab SDm,2=Vll ab SPr}
M41d C80 L{Vll bc SDm} SR{300,3,70,End of Sub-Interval} I{5805,0,0,68ae} OL{1=Vll bc SDm,2=Vll bc SPr}
M41e C80 L{Vll ca SDm} SR{300,3,70,End of Sub-Interval} I{5806,0,0,68ae} OL{1=Vll ca SDm,2=Vll ca SPr}
M41f C80 L{Vll avg SDm} SR{300,3,70,End of Sub-Interval} I{5807,0,0,68ae} OL{1=Vll avg SDm,2=Vll avg SPr}
M420 C80 L{I a SDm} SR{300,3,70,End of Sub-Interval} I{5808,0,0,68ae} OL{1=I a SDm,2=I a SPr}
M421 C80 L{I b SDm} SR{300,3,70,End of Sub-Interval} I{5809,0,0,68ae} OL{1=I b SDm,2=I b SPr}
M422 C80 L{I c SDm} SR{300,3,70,End of Sub-Interval} I{580a,0,0,68ae} OL{1=I c SDm,2=I c SPr}
M423 C80 L{I avg SDm} SR{300,3,70,End of Sub-Interval} I{580b,0,0,68ae} OL{1=I avg SDm,2=I avg SPr}
M424 C80 L{kW a SDm} SR{300,3,70,End of Sub-Interval} I{580c,0,0,68ae} OL{1=kW a SDm,2=kW a SPr}
M425 C80 L{kW b SDm} SR{300,3,70,End of Sub-Interval} I{580d,0,0,68ae} OL{1=kW b SDm,2=kW b SPr}
M426 C80 L{kW c SDm} SR{300,3,70,End of Sub-Interval} I{580e,0,0,68ae} OL{1=kW c SDm,2=kW c SPr}
M427 C80 L{kW tot SDm} SR{300,3,70,End of Sub-Interval} I{580f,0,0,68ae} OL{1=kW tot SDm,2=kW tot SPr}
M428 C80 L{kVAR a SDm} SR{300,3,70,End of Sub-Interval} I{5810,0,0,68ae} OL{1=kVAR a SDm,2=kVAR a SPr}
M429 C80 L{kVAR b SDm} SR{300,3,70,End of Sub-Interval} I{5811,0,0,68ae} OL{1=kVAR b SDm,2=kVAR b SPr}
M42a C80 L{kVAR c SDm} SR{300,3,70,End of Sub-Interval} I{5812,0,0,68ae} OL{1=kVAR c SDm,2=kVAR c SPr}
M42b C80 L{kVAR tot SDm} SR{300,3,70,End of Sub-Interval} I{5813,0,0,68ae} OL{1=kVAR tot SDm,2=kVAR tot SPr}
M42c C80 L{kVA a SDm} SR{300,3,70,End of Sub-Interval} I{5814,0,0,68ae} OL{1=kVA a SDm,2=kVA a SPr}
M42d C80 L{kVA b SDm} SR{300,3,70,End of Sub-Interval} I{5815,0,0,68ae} OL{1=kVA b SDm,2=kVA b SPr}
M42e C80 L{kVA c SDm} SR{300,3,70,End of Sub-Interval} I{5816,0,0,68ae} OL{1=kVA c SDm,2=kVA c SPr}
M42f C80 L{kVA tot SDm} SR{300,3,70,End of Sub-Interval} I{5817,0,0,68ae} OL{1=kVA tot SDm,2=kVA tot SPr}
M430 C80 L{MU Vln a Dmd} SR{900,1,70,End of Sub-Interval} I{5b23,0,0,68ae} OL{1=MU Vln a Dmd,2=MU Vln a Prd}
M431 C80 L{MU Vln b Dmd} SR{900,1,70,End of Sub-Interval} I{5b24,0,0,68ae} OL{1=MU Vln b Dmd,2=MU Vln b Prd}
M432 C80 L{MU Vln c Dmd} SR{900,1,70,End of Sub-Interval} I{5b25,0,0,68ae} OL{1=MU Vln c Dmd,2=MU Vln c Prd}
M433 C80 L{MU Vln avg Dmd} SR{900,1,70,End of Sub-Interval} I{5b26,0,0,68ae} OL{1=MU Vln avg Dmd,2=MU Vln avg Prd}
M434 C80 L{MU Vll ab Dmd} SR{900,1,70,End of Sub-Interval} I{5b27,0,0,68ae} OL{1=MU Vll ab Dmd,2=MU Vll ab Prd}
M435 C80 L{MU Vll bc Dmd} SR{900,1,70,End of Sub-Interval} I{5b28,0,0,68ae} OL{1=MU Vll bc Dmd,2=MU Vll bc Prd}
M436 C80 L{MU Vll ca Dmd} SR{900,1,70,End of Sub-Interval} I{5b29,0,0,68ae} OL{1=MU Vll ca Dmd,2=MU Vll ca Prd}
M437 C80 L{MU Vll avg Dmd} SR{900,1,70,End of Sub-Interval} I{5b2a,0,0,68ae} OL{1=MU Vll avg Dmd,2=MU Vll avg Prd}
M438 C80 L{MU I a Dmd} SR{900,1,70,End of Sub-Interval} I{5b2b,0,0,68ae} OL{1=MU I a Dmd,2=MU I a Prd}
M439 C80 L{MU I b Dmd} SR{900,1,70,End of Sub-Interval} I{5b2c,0,0,68ae} OL{1=MU I b Dmd,2=MU I b Prd}
M43a C80 L{MU I c Dmd} SR{900,1,70,End of Sub-Interval} I{5b2d,0,0,68ae} OL{1=MU I c Dmd,2=MU I c Prd}
M43b C80 L{MU I avg Dmd} SR{900,1,70,End of Sub-Interval} I{5b2e,0,0,68ae} OL{1=MU I avg Dmd,2=MU I avg Prd}
M43c C80 L{MU kW a Dmd} SR{900,1,70,End of Sub-Interval} I{5b2f,0,0,68ae} OL{1=MU kW a Dmd,2=MU kW a Prd}
M43d C80 L{MU kW b Dmd} SR{900,1,70,End of Sub-Interval} I{5b30,0,0,68ae} OL{1=MU kW b Dmd,2=MU kW b Prd}
M43e C80 L{MU kW c Dmd} SR{900,1,70,End of Sub-Interval} I{5b31,0,0,68ae} OL{1=MU kW c Dmd,2=MU kW c Prd}
M43f C80 L{MU kW tot Dmd} SR{900,1,70,End of Sub-Interval} I{5b32,0,0,68ae} OL{1=MU kW tot Dmd,2=MU kW tot Prd}
M440 C80 L{MU kVAR a Dmd} SR{900,1,70,End of Sub-Interval} I{5b33,0,0,68ae} OL{1=MU kVAR a Dmd,2=MU kVAR a Prd}
M441 C80 L{MU kVAR b Dmd} SR{900,1,70,End of Sub-Interval} I{5b34,0,0,68ae} OL{1=MU kVAR b Dmd,2=MU kVAR b Prd}
M442 C80 L{MU kVAR c Dmd} SR{900,1,70,End of Sub-Interval} I{5b35,0,0,68ae} OL{1=MU kVAR c Dmd,2=MU kVAR c Prd}
M443 C80 L{MU kVAR tot Dmd} SR{900,1,70,End of Sub-Interval} I{5b36,0,0,68ae} OL{1=MU kVAR tot Dmd,2=MU kVAR tot Prd}
M444 C80 L{MU kVA a Dmd} SR{900,1,70,End of Sub-Interval} I{5b37,0,0,68ae} OL{1=MU kVA a Dmd,2=MU kVA a Prd}
M445 C80 L{MU kVA b Dmd} SR{900,1,70,End of Sub-Interval} I{5b38,0,0,68ae} OL{1=MU kVA b Dmd,2=MU kVA b Prd}
M446 C80 L{MU kVA c Dmd} SR{900,1,70,End of Sub-Interval} I{5b39,0,0,68ae} OL{1=MU kVA c Dmd,2=MU kVA c Prd}
M447 C80 L{MU kVA tot Dmd} SR{900,1,70,End of Sub-Interval} I{5b3a,0,0,68ae} OL{1=MU kVA tot Dmd,2=MU kVA tot Prd}
M448 C80 L{MU Vln a SDm} SR{300,3,70,End of Sub-Interval} I{5b23,0,0,68ae} OL{1=MU Vln a SDm,2=MU Vln a SPr}
M449 C80 L{MU Vln b SDm} SR{300,3,70,End of Sub-Interval} I{5b24,0,0,68ae} OL{1=MU Vln b SDm,2=MU Vln b SPr}
M44a C80 L{MU Vln c SDm} SR{300,3,70,End of Sub-Interval} I{5b25,0,0,68ae} OL{1=MU Vln c SDm,2=MU Vln c SPr}
M44b C80 L{MU Vln avg SDm} SR{300,3,70,End of Sub-Interval} I{5b26,0,0,68ae} OL{1=MU Vln avg SDm,2=MU Vln avg SPr}
M44c C80 L{MU Vll ab SDm} SR{300,3,70,End of Sub-Interval} I{5b27,0,0,68ae} OL{1=MU Vll ab SDm,2=MU Vll ab SPr}
M44d C80 L{MU Vll bc SDm} SR{300,3,70,End of Sub-Interval} I{5b28,0,0,68ae} OL{1=MU Vll bc SDm,2=MU Vll bc SPr}
M44e C80 L{MU Vll ca SDm} SR{300,3,70,End of Sub-Interval} I{5b29,0,0,68ae} OL{1=MU Vll ca SDm,2=MU Vll ca SPr}
M44f C80 L{MU Vll avg SDm} SR{300,3,70,End of Sub-Interval} I{5b2a,0,0,68ae} OL{1=MU Vll avg SDm,2=MU Vll avg SPr}
M450 C80 L{MU I a SDm} SR{300,3,70,End of Sub-Interval} I{5b2b,0,0,68ae} OL{1=MU I a SDm,2=MU I a SPr}
M451 C80 L{MU I b SDm} SR{300,3,70,End of Sub-Interval} I{5b2c,0,0,68ae} OL{1=MU I b SDm,2=MU I b SPr}
M452 C80 L{MU I c SDm} SR{300,3,70,End of Sub-Interval} I{5b2d,0,0,68ae} OL{1=MU I c SDm,2=MU I c SPr}
M453 C80 L{MU I avg SDm} SR{300,3,70,End of Sub-Interval} I{5b2e,0,0,68ae} OL{1=MU I avg SDm,2=MU I avg SPr}
M454 C80 L{MU kW a SDm} SR{300,3,70,End of Sub-Interval} I{5b2f,0,0,68ae} OL{1=MU kW a SDm,2=MU kW a SPr}
M455 C80 L{MU kW b SDm} SR{300,3,70,End of Sub-Interval} I{5b30,0,0,68ae} OL{1=MU kW b SDm,2=MU kW b SPr}
M456 C80 L{MU kW c SDm} SR{300,3,70,End of Sub-Interval} I{5b31,0,0,68ae} OL{1=MU kW c SDm,2=MU kW c SPr}
M457 C80 L{MU kW tot SDm} SR{300,3,70,End of Sub-Interval} I{5b32,0,0,68ae} OL{1=MU kW tot SDm,2=MU kW tot SPr}
M458 C80 L{MU kVAR a SDm} SR{300,3,70,End of Sub-Interval} I{5b33,0,0,68ae} OL{1=MU kVAR a SDm,2=MU kVAR a SPr}
M459 C80 L{MU kVAR b SDm} SR{300,3,70,End of Sub-Interval} I{5b34,0,0,68ae} OL{1=MU kVAR b SDm,2=MU kVAR b SPr}
M45a C80 L{MU kVAR c SDm} SR{300,3,70,End of Sub-Interval} I{5b35,0,0,68ae} OL{1=MU kVAR c SDm,2=MU kVAR c SPr}
M45b C80 L{MU kVAR tot SDm} SR{300,3,70,End of Sub-Interval} I{5b36,0,0,68ae} OL{1=MU kVAR tot SDm,2=MU kVAR tot SPr}
M45c C80 L{MU kVA a SDm} SR{300,3,70,End of Sub-Interval} I{5b37,0,0,68ae} OL{1=MU kVA a SDm,2=MU kVA a SPr}
M45d C80 L{MU kVA b SDm} SR{300,3,70,End of Sub-Interval} I{5b38,0,0,68ae} OL{1=MU kVA b SDm,2=MU kVA b SPr}
M45e C80 L{MU kVA c SDm} SR{300,3,70,End of Sub-Interval} I{5b39,0,0,68ae} OL{1=MU kVA c SDm,2=MU kVA c SPr}
M45f C80 L{MU kVA tot SDm} SR{300,3,70,End of Sub-Interval} I{5b3a,0,0,68ae} OL{1=MU kVA tot SDm,2=MU kVA tot SPr}
M460 C80 L{kW tot 1m Dmd} SR{60,15,70,Every Second} I{580f,0,0,68ae} OL{1=kW tot 1m Dmd,2=kW tot 1m Prd}
M461 C80 L{kVAR tot 1m Dmd} SR{60,15,70,Every Second} I{5813,0,0,68ae} OL{1=kVAR tot 1m Dmd,2=kVAR tot 1m Prd}
M462 C80 L{kVA tot 1m Dmd} SR{60,15,70,Every Second} I{5817,0,0,68ae} OL{1=kVA tot 1m Dmd,2=kVA tot 1m Prd}
M463 C80 L{I avg 1m Dmd} SR{60,15,70,Every Second} I{580b,0,0,68ae} OL{1=I avg 1m Dmd,2=I avg 1m Prd}
M464 C80 L{V unbal Dmd} SR{600,1,70,End of Sub-Interval} I{5824,0,0,68ae} OL{1=V unbal Dmd,2=V unbal Prd}
M465 C80 L{I unbal Dmd} SR{600,1,70,End of Sub-Interval} I{5825,0,0,68ae} OL{1=I unbal Dmd,2=I unbal Prd}
M466 C80 L{Freq Dmd} SR{600,1,70,End of Sub-Interval} I{5827,0,0,68ae} OL{1=Freq Dmd,2=Freq Prd}
# Fixed objects: the Factory module's identity (its template name is the one
# the banner shows; its label is written by start-up), the three Power
# Meters, the Clock and the Event Log Controller. The Event Log Controller's
# line sets no setup values: a write of its depth, even of the same depth,
# gives it a new, empty log, and an install must not wipe the events logged.
M3 C97 SR{Tulm,VYN_COMPLIANT,,TulmV403,PQ-9999A999-99,9,TulmA_V400_FAC_V4.1.0.0.1,TulmA_V400_FAC_V4.1.0.0.1,1.4,A,1.0,1.0,1.0,1.0,EnterDeviceNamespaceHere,EnterDeviceNameHere,,,,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.000000,1.000000,1.000000,1.000000,1.000000,1.000000,1.000000,1.000000,1.000000,0.072464,0.000833,60Hz,60,000000000000}
M100 C98 L{Power Meter} SR{9S - 4 Wire Wye/Delta,120.0,120.0,5.0,5.0,Normal,Normal,Normal,Normal,Normal,Normal,ABC,ABC,Vector Calculation}
M101 C98 L{MU Power Meter}
M102 C98 L{HS Power Meter}
M1580 C9f L{Clock} SR{0,1362880800,1383444000,1394330400,1414893600,1425780000,1446343200,1457834400,1478397600,1489284000,1509847200,1520733600,1541296800,1552183200,1572746400,1583632800,1604196000,1615687200,1636250400,1647136800,1667700000,1678586400,1699149600,1710036000,1730599200,1741485600,1762048800,1772935200,1793498400,1804989600,1825552800,1836439200,1857002400,1867888800,1888452000,1899338400,1919901600,1930788000,1951351200,1962842400,1983405600,3600,COM3,UTC,Line Freq,Use Flag,No,86400}
Mb80 C93 L{Event Log Ctl}
#
# Modbus Slave modules: the Power Meter's outputs at Modbus registers 40011
# onwards, 32 registers per module (one-second values as unsigned 16-bit and
# signed 32-bit words, the high-speed values as unsigned 16-bit and
# 32-bit M10K words, the unscaled values, the quadrant and phase-reversal
# status packed into one word, the three voltages scaled 0-150 V to
# 0-15000), and modules whose registers Modbus clients write.
M1680 Ca0 L{MB PM 1s U16 A} SR{Unsigned 16B,40011,No,-32767.0,32767.0,-32767,32767} I{5800,5801,5802,5803,5804,5805,5806,5807,5808,5809,580a,580b,580c,580d,580e,580f}
M1681 Ca0 L{MB PM 1s U16 B} SR{Unsigned 16B,40043,No,-32767.0,32767.0,-32767,32767} I{5810,5811,5812,5813,5814,5815,5816,5817,5818,5819,581a,581b,581c,581d,581e,581f}
M1682 Ca0 L{MB PM 1s U16 C} SR{Unsigned 16B,40075,No,-32767.0,32767.0,-32767,32767} I{5820,5821,5822,5823,5824,5825,5826,5827,0,0,0,0,0,0,0,0}
M1683 Ca0 L{MB PM 1s S32 A} SR{Signed 32B,40107,No,-32767.0,32767.0,-32767,32767} I{5800,5801,5802,5803,5804,5805,5806,5807,5808,5809,580a,580b,580c,580d,580e,580f}
M1684 Ca0 L{MB PM 1s S32 B} SR{Signed 32B,40139,No,-32767.0,32767.0,-32767,32767} I{5810,5811,5812,5813,5814,5815,5816,5817,5818,5819,581a,581b,581c,581d,581e,581f}
M1685 Ca0 L{MB PM 1s S32 C} SR{Signed 32B,40171,No,-32767.0,32767.0,-32767,32767} I{5820,5821,5822,5823,5824,5825,5826,5827,0,0,0,0,0,0,0,0}
M1686 Ca0 L{MB PM HS U16 A} SR{Unsigned 16B,40203,No,-32767.0,32767.0,-32767,32767} I{5828,5829,582a,582b,582c,582d,582e,582f,5830,5831,5832,5833,5834,5835,5836,5837}
M1687 Ca0 L{MB PM HS U16 B} SR{Unsigned 16B,40235,No,-32767.0,32767.0,-32767,32767} I{5838,5839,583a,583b,583c,583d,583e,583f,5840,5841,5842,5843,5844,5845,5846,5847}
M1688 Ca0 L{MB PM HS U16 C} SR{Unsigned 16B,40267,No,-32767.0,32767.0,-32767,32767} I{5848,5849,584a,584b,584c,584d,584e,584f,0,0,0,0,0,0,0,0}
M1689 Ca0 L{MB PM HS M10K A} SR{Signed 32B-M10K,40299,No,-32767.0,32767.0,-32767,32767} I{5828,5829,582a,582b,582c,582d,582e,582f,5830,5831,5832,5833,5834,5835,5836,5837}
M168a Ca0 L{MB PM HS M10K B} SR{Signed 32B-M10K,40331,No,-32767.0,32767.0,-32767,32767} I{5838,5839,583a,583b,583c,583d,583e,583f,5840,5841,5842,5843,5844,5845,5846,5847}
M168b Ca0 L{MB PM HS M10K C} SR{Signed 32B-M10K,40363,No,-32767.0,32767.0,-32767,32767} I{5848,5849,584a,584b,584c,584d,584e,584f,0,0,0,0,0,0,0,0}
M168c Ca0 L{MB PM Unsc U32A} SR{Unsigned 32B,40395,No,-32767.0,32767.0,-32767,32767} I{5b23,5b24,5b25,5b26,5b27,5b28,5b29,5b2a,5b2b,5b2c,5b2d,5b2e,5b2f,5b30,5b31,5b32}
M168d Ca0 L{MB PM Unsc U32B} SR{Unsigned 32B,40427,No,-32767.0,32767.0,-32767,32767} I{5b33,5b34,5b35,5b36,5b37,5b38,5b39,5b3a,5b3b,0,0,0,0,0,0,0}
M168e Ca0 L{MB PM Status} SR{Packed Boolean,40459,No,-32767.0,32767.0,-32767,32767} I{61fb,61fc,61fd,61fe,6000,0,0,0,0,0,0,0,0,0,0,0}
M168f Ca0 L{MB PM V Scaled} SR{Unsigned 16B,40491,Yes,0.0,150.0,0,15000} I{5800,5801,5802,5803,0,0,0,0,0,0,0,0,0,0,0,0}
M1690 Ca0 L{MB Input 1} SR{Unsigned 16B Input Mode,40523,No,-32767.0,32767.0,-32767,32767} I{0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0}
M1691 Ca0 L{MB Input 2} SR{Unsigned 16B Input Mode,40555,No,-32767.0,32767.0,-32767,32767} I{0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0}
M1692 Ca0 L{MB Input 3} SR{Unsigned 16B Input Mode,40587,No,-32767.0,32767.0,-32767,32767} I{0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0}
M1693 Ca0 L{MB Input 4} SR{Unsigned 16B Input Mode,40619,No,-32767.0,32767.0,-32767,32767} I{0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0}
#
# The fixed measurement modules: Data Acquisition, FFT, Harmonics,
# Symmetrical Components, and the Instrument Transformer Correction modules
# with their factory curves ("@" escapes the commas and braces of a text).
Mc80 C94 L{Data Acqn}
M700 C9b L{V1 FFT}
M701 C9b L{V2 FFT}
M702 C9b L{V3 FFT}
M703 C9b L{I1 FFT}
M704 C9b L{I2 FFT}
M705 C9b L{I3 FFT}
M780 C99 L{V1 Harmonics}
M781 C99 L{V2 Harmonics}
M782 C99 L{V3 Harmonics}
M783 C99 L{I1 Harmonics}
M784 C99 L{I2 Harmonics}
M785 C99 L{I3 Harmonics}
Me80 C9a L{V Symm Comp}
Me81 C9a L{I Symm Comp}
M2800 Cbf L{V1 CORR} SR{None,None,{100@,1.000@}@,{10@,1.000@},{100@,0@}@,{10@,0@},120}
M2801 Cbf L{V2 CORR} SR{None,None,{100@,1.000@}@,{10@,1.000@},{100@,0@}@,{10@,0@},120}
M2802 Cbf L{V3 CORR} SR{None,None,{100@,1.000@}@,{10@,1.000@},{100@,0@}@,{10@,0@},120}
M2803 Cbf L{I1 CORR} SR{None,None,{100@,1.000@}@,{10@,1.000@},{100@,0@}@,{10@,0@},5}
M2804 Cbf L{I2 CORR} SR{None,None,{100@,1.000@}@,{10@,1.000@},{100@,0@}@,{10@,0@},5}
M2805 Cbf L{I3 CORR} SR{None,None,{100@,1.000@}@,{10@,1.000@},{100@,0@}@,{10@,0@},5}
#
# Sag/Swell on the aggregator's half-cycle voltages, enabled by the External
# Boolean "Sag/Swell Enble"; its nominal (0) comes from its own "Nom Volts",
# so it starts no disturbance until a nominal is set. The aggregator keeps
# the links it is created with (its nominal is that "Nom Volts").
M1183 C90 L{Sag/Swell Enble} SR{15} OL{1=Sag/Swell Enble} BV1
M1400 C8b L{Sag/Swell} SR{110,90,10,0,2,0} I{b327,b328,b329,b32a,b32b,b32c,7800,0,6092}
M2b00 Cc3 L{PQ Aggregator}
#
# The Sag/Swell Log: at each disturbance end its duration, per phase the
# minimum, maximum, average and energy, the nominal and both limits;
# re-armed by the External Pulse "Rearm SgSw Log".
M1205 C91 L{Rearm SgSw Log} SR{0} OL{1=Rearm SgSw Log}
M801 C84 L{Sag/Swell Log} SR{3000,Circular,No,Normal} I{5afd,5aff,5b01,5b03,5b05,5b07,5b09,5b0b,5b0d,5b0f,5b11,5b13,5b15,5dd8,7214,7216,0,6940,68b3} OL{1=Sag/Swell Log}
#
# Power quality. Voltage Selection: the one-second and the high-speed phase
# voltages by the wiring. Five Disturbance Analyzers on the high-speed
# selection (flicker-relevant dips, dips, interruptions, overvoltages and a
# further interruption watch, which the aggregator reads), all against the
# Sag/Swell module's "Nom Volts": nothing is reported until a nominal is set.
M2280 Cb6 L{Vsel 1s} SR{Propagate,No} I{5800,5801,5802,5803,5804,5805,5806,5807,7800}
M2281 Cb6 L{Vsel HS} SR{Propagate,No} I{5828,5829,582a,582b,582c,582d,582e,582f,7800}
M2180 Cb4 L{Dips Flicker} SR{95,96,0} I{4f58,4f5a,4f5c,721a,0,0}
M2181 Cb4 L{Dips} SR{90,91,127} I{4f58,4f5a,4f5c,721a,0,0}
M2182 Cb4 L{Interruptions} SR{5,6,127} I{4f58,4f5a,4f5c,721a,0,0}
M2183 Cb4 L{Overvoltages} SR{110,109,127} I{4f58,4f5a,4f5c,721a,0,0}
M2184 Cb4 L{Interrupt Watch} SR{10,11,127} I{4f58,4f5a,4f5c,721a,0,0}
#
# Bins classify the analyzers' disturbances by their extreme (percent of
# nominal, A) and duration (seconds, B) at each end: dips and swells per
# phase in 5 x 5 classes, interruptions of all phases by their duration.
M2000 Cb1 L{Dips V1} SR{80 <= A < 90 & 0.01 <= B <= 0.2,80 <= A < 90 & 0.2 < B <= 0.5,80 <= A < 90 & 0.5 < B <= 1,80 <= A < 90 & 1 < B <= 5,80 <= A < 90 & 5 < B <= 60,70 <= A < 80 & 0.01 <= B <= 0.2,70 <= A < 80 & 0.2 < B <= 0.5,70 <= A < 80 & 0.5 < B <= 1,70 <= A < 80 & 1 < B <= 5,70 <= A < 80 & 5 < B <= 60,40 <= A < 70 & 0.01 <= B <= 0.2,40 <= A < 70 & 0.2 < B <= 0.5,40 <= A < 70 & 0.5 < B <= 1,40 <= A < 70 & 1 < B <= 5,40 <= A < 70 & 5 < B <= 60,5 <= A < 40 & 0.01 <= B <= 0.2,5 <= A < 40 & 0.2 < B <= 0.5,5 <= A < 40 & 0.5 < B <= 1,5 <= A < 40 & 1 < B <= 5,5 <= A < 40 & 5 < B <= 60,A < 5 & 0.01 <= B <= 0.2,A < 5 & 0.2 < B <= 0.5,A < 5 & 0.5 < B <= 1,A < 5 & 1 < B <= 5,A < 5 & 5 < B <= 60,Value,Value,0} I{4f34,4f46,0,0,6f55,0,0}
M2001 Cb1 L{Dips V2} SR{80 <= A < 90 & 0.01 <= B <= 0.2,80 <= A < 90 & 0.2 < B <= 0.5,80 <= A < 90 & 0.5 < B <= 1,80 <= A < 90 & 1 < B <= 5,80 <= A < 90 & 5 < B <= 60,70 <= A < 80 & 0.01 <= B <= 0.2,70 <= A < 80 & 0.2 < B <= 0.5,70 <= A < 80 & 0.5 < B <= 1,70 <= A < 80 & 1 < B <= 5,70 <= A < 80 & 5 < B <= 60,40 <= A < 70 & 0.01 <= B <= 0.2,40 <= A < 70 & 0.2 < B <= 0.5,40 <= A < 70 & 0.5 < B <= 1,40 <= A < 70 & 1 < B <= 5,40 <= A < 70 & 5 < B <= 60,5 <= A < 40 & 0.01 <= B <= 0.2,5 <= A < 40 & 0.2 < B <= 0.5,5 <= A < 40 & 0.5 < B <= 1,5 <= A < 40 & 1 < B <= 5,5 <= A < 40 & 5 < B <= 60,A < 5 & 0.01 <= B <= 0.2,A < 5 & 0.2 < B <= 0.5,A < 5 & 0.5 < B <= 1,A < 5 & 1 < B <= 5,A < 5 & 5 < B <= 60,Value,Value,0} I{4f3a,4f4c,0,0,6f5b,0,0}
M2002 Cb1 L{Dips V3} SR{80 <= A < 90 & 0.01 <= B <= 0.2,80 <= A < 90 & 0.2 < B <= 0.5,80 <= A < 90 & 0.5 < B <= 1,80 <= A < 90 & 1 < B <= 5,80 <= A < 90 & 5 < B <= 60,70 <= A < 80 & 0.01 <= B <= 0.2,70 <= A < 80 & 0.2 < B <= 0.5,70 <= A < 80 & 0.5 < B <= 1,70 <= A < 80 & 1 < B <= 5,70 <= A < 80 & 5 < B <= 60,40 <= A < 70 & 0.01 <= B <= 0.2,40 <= A < 70 & 0.2 < B <= 0.5,40 <= A < 70 & 0.5 < B <= 1,40 <= A < 70 & 1 < B <= 5,40 <= A < 70 & 5 < B <= 60,5 <= A < 40 & 0.01 <= B <= 0.2,5 <= A < 40 & 0.2 < B <= 0.5,5 <= A < 40 & 0.5 < B <= 1,5 <= A < 40 & 1 < B <= 5,5 <= A < 40 & 5 < B <= 60,A < 5 & 0.01 <= B <= 0.2,A < 5 & 0.2 < B <= 0.5,A < 5 & 0.5 < B <= 1,A < 5 & 1 < B <= 5,A < 5 & 5 < B <= 60,Value,Value,0} I{4f40,4f52,0,0,6f61,0,0}
M2003 Cb1 L{Swells V1} SR{110 < A <= 120 & 0.01 <= B <= 0.2,110 < A <= 120 & 0.2 < B <= 0.5,110 < A <= 120 & 0.5 < B <= 1,110 < A <= 120 & 1 < B <= 5,110 < A <= 120 & 5 < B <= 60,120 < A <= 140 & 0.01 <= B <= 0.2,120 < A <= 140 & 0.2 < B <= 0.5,120 < A <= 140 & 0.5 < B <= 1,120 < A <= 140 & 1 < B <= 5,120 < A <= 140 & 5 < B <= 60,140 < A <= 160 & 0.01 <= B <= 0.2,140 < A <= 160 & 0.2 < B <= 0.5,140 < A <= 160 & 0.5 < B <= 1,140 < A <= 160 & 1 < B <= 5,140 < A <= 160 & 5 < B <= 60,160 < A <= 200 & 0.01 <= B <= 0.2,160 < A <= 200 & 0.2 < B <= 0.5,160 < A <= 200 & 0.5 < B <= 1,160 < A <= 200 & 1 < B <= 5,160 < A <= 200 & 5 < B <= 60,200 < A & 0.01 <= B <= 0.2,200 < A & 0.2 < B <= 0.5,200 < A & 0.5 < B <= 1,200 < A & 1 < B <= 5,200 < A & 5 < B <= 60,Value,Value,0} I{4f36,4f48,0,0,6f57,0,0}
M2004 Cb1 L{Swells V2} SR{110 < A <= 120 & 0.01 <= B <= 0.2,110 < A <= 120 & 0.2 < B <= 0.5,110 < A <= 120 & 0.5 < B <= 1,110 < A <= 120 & 1 < B <= 5,110 < A <= 120 & 5 < B <= 60,120 < A <= 140 & 0.01 <= B <= 0.2,120 < A <= 140 & 0.2 < B <= 0.5,120 < A <= 140 & 0.5 < B <= 1,120 < A <= 140 & 1 < B <= 5,120 < A <= 140 & 5 < B <= 60,140 < A <= 160 & 0.01 <= B <= 0.2,140 < A <= 160 & 0.2 < B <= 0.5,140 < A <= 160 & 0.5 < B <= 1,140 < A <= 160 & 1 < B <= 5,140 < A <= 160 & 5 < B <= 60,160 < A <= 200 & 0.01 <= B <= 0.2,160 < A <= 200 & 0.2 < B <= 0.5,160 < A <= 200 & 0.5 < B <= 1,160 < A <= 200 & 1 < B <= 5,160 < A <= 200 & 5 < B <= 60,200 < A & 0.01 <= B <= 0.2,200 < A & 0.2 < B <= 0.5,200 < A & 0.5 < B <= 1,200 < A & 1 < B <= 5,200 < A & 5 < B <= 60,Value,Value,0} I{4f3c,4f4e,0,0,6f5d,0,0}
M2005 Cb1 L{Swells V3} SR{110 < A <= 120 & 0.01 <= B <= 0.2,110 < A <= 120 & 0.2 < B <= 0.5,110 < A <= 120 & 0.5 < B <= 1,110 < A <= 120 & 1 < B <= 5,110 < A <= 120 & 5 < B <= 60,120 < A <= 140 & 0.01 <= B <= 0.2,120 < A <= 140 & 0.2 < B <= 0.5,120 < A <= 140 & 0.5 < B <= 1,120 < A <= 140 & 1 < B <= 5,120 < A <= 140 & 5 < B <= 60,140 < A <= 160 & 0.01 <= B <= 0.2,140 < A <= 160 & 0.2 < B <= 0.5,140 < A <= 160 & 0.5 < B <= 1,140 < A <= 160 & 1 < B <= 5,140 < A <= 160 & 5 < B <= 60,160 < A <= 200 & 0.01 <= B <= 0.2,160 < A <= 200 & 0.2 < B <= 0.5,160 < A <= 200 & 0.5 < B <= 1,160 < A <= 200 & 1 < B <= 5,160 < A <= 200 & 5 < B <= 60,200 < A & 0.01 <= B <= 0.2,200 < A & 0.2 < B <= 0.5,200 < A & 0.5 < B <= 1,200 < A & 1 < B <= 5,200 < A & 5 < B <= 60,Value,Value,0} I{4f42,4f54,0,0,6f63,0,0}
M2006 Cb1 L{Interruptions} SR{A < 1 & B < 1,A < 1 & 1 <= B < 180,A < 1 & 180 <= B,1 <= A & B < 1,1 <= A & 1 <= B < 180,1 <= A & 180 <= B,,,,,,,,,,,,,,,,,,,,Value,Value,0} I{4f35,87fa,0,0,3596,0,0}
M2007 Cb1 L{Flicker Dips} SR{94 <= A < 95 & B < 1,93 <= A < 94 & B < 1,92 <= A < 93 & B < 1,A < 92 & B < 1,A < 95 & 1 <= B,,,,,,,,,,,,,,,,,,,,,Value,Value,0} I{4f33,4f45,0,0,6f54,0,0}
M2008 Cb1 L{Interrupt Watch} SR{B < 1,1 <= B < 180,180 <= B,,,,,,,,,,,,,,,,,,,,,,,Value,Value,0} I{4f37,87fc,0,0,3598,0,0}
#
# Transients of the voltage channels against the same nominal, and the
# flickermeter with its fixed links (Pst every 10 minutes, Plt every 2 hours).
M1800 Ca1 L{Transient} SR{125,127} I{f07,f08,f09,721a,0}
M1f80 Cb0 L{Flicker} SR{600,7200,Automatic} I{5828,5829,582a,582c,582d,582e,7800,798b,0,0}
#
# Harmonics of the six FFT channels as the harmonics service aggregates them:
# 150/180-cycle and 10-minute values. Harmonics and interharmonics of the
# voltages, and mains signalling at 217 Hz, evaluated every 10 minutes (at
# the Flicker module's "Pst Update", on the clock's 10-minute boundaries)
# against the EN 50160 limits.
M2200 Cb5 L{V1 Harm 150/180} SR{Harmonics,4-30 150/180 Cycle,Magnitude Outputs Displayed as Engineering Units} I{f00,0,0}
M2201 Cb5 L{V2 Harm 150/180} SR{Harmonics,4-30 150/180 Cycle,Magnitude Outputs Displayed as Engineering Units} I{f01,0,0}
M2202 Cb5 L{V3 Harm 150/180} SR{Harmonics,4-30 150/180 Cycle,Magnitude Outputs Displayed as Engineering Units} I{f02,0,0}
M2203 Cb5 L{I1 Harm 150/180} SR{Harmonics,4-30 150/180 Cycle,Magnitude Outputs Displayed as Engineering Units} I{f03,0,0}
M2204 Cb5 L{I2 Harm 150/180} SR{Harmonics,4-30 150/180 Cycle,Magnitude Outputs Displayed as Engineering Units} I{f04,0,0}
M2205 Cb5 L{I3 Harm 150/180} SR{Harmonics,4-30 150/180 Cycle,Magnitude Outputs Displayed as Engineering Units} I{f05,0,0}
M2206 Cb5 L{V1 Harm 10 Min} SR{Harmonics,4-30 10 Minute,Magnitude Outputs Displayed as Engineering Units} I{f00,0,0}
M2207 Cb5 L{V2 Harm 10 Min} SR{Harmonics,4-30 10 Minute,Magnitude Outputs Displayed as Engineering Units} I{f01,0,0}
M2208 Cb5 L{V3 Harm 10 Min} SR{Harmonics,4-30 10 Minute,Magnitude Outputs Displayed as Engineering Units} I{f02,0,0}
M2209 Cb5 L{I1 Harm 10 Min} SR{Harmonics,4-30 10 Minute,Magnitude Outputs Displayed as Engineering Units} I{f03,0,0}
M220a Cb5 L{I2 Harm 10 Min} SR{Harmonics,4-30 10 Minute,Magnitude Outputs Displayed as Engineering Units} I{f04,0,0}
M220b Cb5 L{I3 Harm 10 Min} SR{Harmonics,4-30 10 Minute,Magnitude Outputs Displayed as Engineering Units} I{f05,0,0}
M2080 Cb2 L{V1 Harm Eval} SR{h2-2.0;h3-5.0;h4-1.0;h5-6.0;h6-0.5;h7-5.0;h8-0.5;h9-1.5;h10-0.5;h11-3.5;h12-0.5;h13-3.0;h14-0.5;h15-0.5;h16-0.5;h17-2.0;h18-0.5;h19-1.5;h20-0.5;h21-0.5;h22-0.5;h23-1.5;h24-0.5;h25-1.5,8.0,Harmonics,30} I{f00,0,0,0,6f3e,0}
M2081 Cb2 L{V2 Harm Eval} SR{h2-2.0;h3-5.0;h4-1.0;h5-6.0;h6-0.5;h7-5.0;h8-0.5;h9-1.5;h10-0.5;h11-3.5;h12-0.5;h13-3.0;h14-0.5;h15-0.5;h16-0.5;h17-2.0;h18-0.5;h19-1.5;h20-0.5;h21-0.5;h22-0.5;h23-1.5;h24-0.5;h25-1.5,8.0,Harmonics,30} I{f01,0,0,0,6f3e,0}
M2082 Cb2 L{V3 Harm Eval} SR{h2-2.0;h3-5.0;h4-1.0;h5-6.0;h6-0.5;h7-5.0;h8-0.5;h9-1.5;h10-0.5;h11-3.5;h12-0.5;h13-3.0;h14-0.5;h15-0.5;h16-0.5;h17-2.0;h18-0.5;h19-1.5;h20-0.5;h21-0.5;h22-0.5;h23-1.5;h24-0.5;h25-1.5,8.0,Harmonics,30} I{f02,0,0,0,6f3e,0}
M2083 Cb2 L{V1 IHarm Eval} SR{h2-2.0;h3-5.0;h4-1.0;h5-6.0;h6-0.5;h7-5.0;h8-0.5;h9-1.5;h10-0.5;h11-3.5;h12-0.5;h13-3.0;h14-0.5;h15-0.5;h16-0.5;h17-2.0;h18-0.5;h19-1.5;h20-0.5;h21-0.5;h22-0.5;h23-1.5;h24-0.5;h25-1.5,8.0,Interharmonics,30} I{f00,0,0,0,6f3e,0}
M2084 Cb2 L{V2 IHarm Eval} SR{h2-2.0;h3-5.0;h4-1.0;h5-6.0;h6-0.5;h7-5.0;h8-0.5;h9-1.5;h10-0.5;h11-3.5;h12-0.5;h13-3.0;h14-0.5;h15-0.5;h16-0.5;h17-2.0;h18-0.5;h19-1.5;h20-0.5;h21-0.5;h22-0.5;h23-1.5;h24-0.5;h25-1.5,8.0,Interharmonics,30} I{f01,0,0,0,6f3e,0}
M2085 Cb2 L{V3 IHarm Eval} SR{h2-2.0;h3-5.0;h4-1.0;h5-6.0;h6-0.5;h7-5.0;h8-0.5;h9-1.5;h10-0.5;h11-3.5;h12-0.5;h13-3.0;h14-0.5;h15-0.5;h16-0.5;h17-2.0;h18-0.5;h19-1.5;h20-0.5;h21-0.5;h22-0.5;h23-1.5;h24-0.5;h25-1.5,8.0,Interharmonics,30} I{f02,0,0,0,6f3e,0}
M2100 Cb3 L{V1 Mains Sig} SR{217,9.0,30} I{f00,0,0,6f3e,0}
M2101 Cb3 L{V2 Mains Sig} SR{217,9.0,30} I{f01,0,0,6f3e,0}
M2102 Cb3 L{V3 Mains Sig} SR{217,9.0,30} I{f02,0,0,6f3e,0}
#
# Signal limits: the frequency against the nominal frequency every 10 s
# (narrow and wide band), the selected voltages against the nominal every
# 10 minutes (narrow and wide band), and the voltage unbalance.
M2300 Cb7 L{Freq Narrow} SR{Yes,No,101.0,99.0,Percentage,50,10} I{5827,426f,0,358d,0,0}
M2301 Cb7 L{Freq Wide} SR{Yes,No,104.0,94.0,Percentage,50,10} I{5827,426f,0,358d,0,0}
M2302 Cb7 L{V1 Mag Narrow} SR{Yes,No,110.0,90.0,Percentage,50,10} I{4f57,721a,0,6f3e,0,0}
M2303 Cb7 L{V2 Mag Narrow} SR{Yes,No,110.0,90.0,Percentage,50,10} I{4f59,721a,0,6f3e,0,0}
M2304 Cb7 L{V3 Mag Narrow} SR{Yes,No,110.0,90.0,Percentage,50,10} I{4f5b,721a,0,6f3e,0,0}
M2305 Cb7 L{V1 Mag Wide} SR{Yes,No,110.0,85.0,Percentage,50,10} I{4f57,721a,0,6f3e,0,0}
M2306 Cb7 L{V2 Mag Wide} SR{Yes,No,110.0,85.0,Percentage,50,10} I{4f59,721a,0,6f3e,0,0}
M2307 Cb7 L{V3 Mag Wide} SR{Yes,No,110.0,85.0,Percentage,50,10} I{4f5b,721a,0,6f3e,0,0}
M2308 Cb7 L{V Unbalance} SR{Yes,No,2.0,0.0,Value,50,10} I{5824,0,0,6f3e,0,0}
#
# Front panel: the Display Options module, and the Scroll modules of the
# normal, alternate and test display modes, each fed by the panel's scroll
# pulses (Up 26818, Down 26819, Freeze 26817) and enabled in its own mode:
# normal display outside test mode (AND of "Tst Mode Invert" and
# "Norm/Alt Disp"), alternate display outside test mode (NOR of "Test Mode
# Enble" and "Norm/Alt Disp") and test mode ("Test Mode Enble").
M1d80 Caa L{Display Options} SR{LD/LG,1000.0,MM/DD/YYYY,Display DST,1.XX,1.XXX,1.XXX,5,300,1 s,2160000,1800,1000,Divide,Allowed,Instrument}
Mb07 C9c L{Norm Disp Mode} SR{AND,Log Off,Instantaneous} I{608d,609c,0,0,0,0,0,0,0,0,0}
Mb08 C9c L{Alt Disp Mode} SR{NOR,Log Off,Instantaneous} I{609b,609c,0,0,0,0,0,0,0,0,0}
M1e00 Cab L{Norm Scroll SD} SR{6,8,60} I{68c2,68c3,68c1,608e}
M1e01 Cab L{Alt Scroll SD} SR{6,33,60} I{68c2,68c3,68c1,618f}
M1e02 Cab L{Test Scroll SD} SR{6,3,60} I{68c2,68c3,68c1,609b}
#
# Store snapshots of the demands and predictions at each interval end and of
# the Power Meters' values at a peak demand reset, each completion repeated
# by a Feedback; Convert booleans and pulses of the quadrants, the test mode,
# the wye connection, the phase rotation, the power-factor signs, the
# display mode and the first Relative Setpoint alarms; Relative Setpoints on
# the voltage band, phase loss, over-current and over-demand; the Time Of
# Use calendar: winter and summer rates, two holidays, quarterly self-reads;
# the eleven Digital Inputs (pulse mode, not logged, 15 ms debounce); the
# watt-hour and var-hour LED Calibration Pulsers and four KYZ-style ones of
# delivered and received energy without a port; four Analog Outputs of 1 to
# 100.
M1e80 Cac L{Dmd Snp 1} I{5880,5881,5882,5883,5884,5885,5886,5887,0,6b08,0} OL{9=Dmd Snp 1 Done}
M1e81 Cac L{Dmd Snp 2} I{5888,5889,588a,588b,588c,588d,588e,588f,0,6b10,0} OL{9=Dmd Snp 2 Done}
M1e82 Cac L{Dmd Snp 3} I{5dda,5ddb,5ddc,5ddd,5dde,5ddf,5de0,5de1,0,6b18,0} OL{9=Dmd Snp 3 Done}
M1e83 Cac L{Dmd Snp 4} I{5de2,5de3,5de4,5de5,5de6,5de7,5de8,5de9,0,6b20,0} OL{9=Dmd Snp 4 Done}
M1e84 Cac L{Dmd Snp 5} I{5dea,5deb,5dec,5ded,5dee,5def,5df0,5df1,0,6b28,0} OL{9=Dmd Snp 5 Done}
M1e85 Cac L{Dmd Snp 6} I{5f09,5f0a,5f0b,5f0c,5f0d,5f0e,5f0f,5f10,0,6b30,0} OL{9=Dmd Snp 6 Done}
M1e86 Cac L{Dmd Snp 7} I{5f11,5f12,5f13,5f14,5f15,5f16,5f17,5f18,0,6b38,0} OL{9=Dmd Snp 7 Done}
M1e87 Cac L{Dmd Snp 8} I{5f19,5f1a,5f1b,5f1c,5f1d,5f1e,5f1f,5f20,0,6b40,0} OL{9=Dmd Snp 8 Done}
M1e88 Cac L{Dmd Snp 9} I{5f21,5f22,5f23,5f24,5f25,5f26,5f27,5f28,0,6b48,0} OL{9=Dmd Snp 9 Done}
M1e89 Cac L{Dmd Snp 10} I{5f29,5f2a,5f2b,5f2c,5f2d,5f2e,5f2f,5f30,0,6b50,0} OL{9=Dmd Snp 10 Done}
M1e8a Cac L{Dmd Snp 11} I{4b02,4b03,4b04,4b05,4b06,4b07,4b08,4b09,0,6ec2,0} OL{9=Dmd Snp 11 Done}
M1e8b Cac L{Dmd Snp 12} I{4b0a,4b0b,4b0c,4b0d,4b0e,4b0f,4b10,4b11,0,6eca,0} OL{9=Dmd Snp 12 Done}
M1e8c Cac L{Dmd Snp 13} I{4b12,4b13,4b14,4b15,4faa,4fab,4fac,0,0,6ed2,0} OL{9=Dmd Snp 13 Done}
M1e8d Cac L{Prd Snp 1} I{5890,5891,5892,5893,5894,5895,5896,5897,0,6b08,0} OL{9=Prd Snp 1 Done}
M1e8e Cac L{Prd Snp 2} I{5898,5899,589a,589b,589c,589d,589e,589f,0,6b10,0} OL{9=Prd Snp 2 Done}
M1e8f Cac L{Prd Snp 3} I{5df2,5df3,5df4,5df5,5df6,5df7,5df8,5df9,0,6b18,0} OL{9=Prd Snp 3 Done}
M1e90 Cac L{Prd Snp 4} I{5dfa,5dfb,5dfc,5dfd,5dfe,5dff,5e00,5e01,0,6b20,0} OL{9=Prd Snp 4 Done}
M1e91 Cac L{Prd Snp 5} I{5e02,5e03,5e04,5e05,5e06,5e07,5e08,5e09,0,6b28,0} OL{9=Prd Snp 5 Done}
M1e92 Cac L{Prd Snp 6} I{5f31,5f32,5f33,5f34,5f35,5f36,5f37,5f38,0,6b30,0} OL{9=Prd Snp 6 Done}
M1e93 Cac L{Prd Snp 7} I{5f39,5f3a,5f3b,5f3c,5f3d,5f3e,5f3f,5f40,0,6b38,0} OL{9=Prd Snp 7 Done}
M1e94 Cac L{Prd Snp 8} I{5f41,5f42,5f43,5f44,5f45,5f46,5f47,5f48,0,6b40,0} OL{9=Prd Snp 8 Done}
M1e95 Cac L{Prd Snp 9} I{5f49,5f4a,5f4b,5f4c,5f4d,5f4e,5f4f,5f50,0,6b48,0} OL{9=Prd Snp 9 Done}
M1e96 Cac L{Prd Snp 10} I{5f51,5f52,5f53,5f54,5f55,5f56,5f57,5f58,0,6b50,0} OL{9=Prd Snp 10 Done}
M1e97 Cac L{Prd Snp 11} I{4b16,4b17,4b18,4b19,4b1a,4b1b,4b1c,4b1d,0,6ec2,0} OL{9=Prd Snp 11 Done}
M1e98 Cac L{Prd Snp 12} I{4b1e,4b1f,4b20,4b21,4b22,4b23,4b24,4b25,0,6eca,0} OL{9=Prd Snp 12 Done}
M1e99 Cac L{Prd Snp 13} I{4b26,4b27,4b28,4b29,4fc6,4fc7,4fc8,0,0,6ed2,0} OL{9=Prd Snp 13 Done}
M1e9a Cac L{PM Snp 1} I{5800,5801,5802,5803,5804,5805,5806,5807,0,68ae,0} OL{9=PM Snp 1 Done}
M1e9b Cac L{PM Snp 2} I{5808,5809,580a,580b,580c,580d,580e,580f,0,68ae,0} OL{9=PM Snp 2 Done}
M1e9c Cac L{PM Snp 3} I{5810,5811,5812,5813,5814,5815,5816,5817,0,68ae,0} OL{9=PM Snp 3 Done}
M1e9d Cac L{MU Snp 1} I{5b23,5b24,5b25,5b26,5b27,5b28,5b29,5b2a,0,68ae,0} OL{9=MU Snp 1 Done}
M1e9e Cac L{MU Snp 2} I{5b2b,5b2c,5b2d,5b2e,5b2f,5b30,5b31,5b32,0,68ae,0} OL{9=MU Snp 2 Done}
M1e9f Cac L{MU Snp 3} I{5b33,5b34,5b35,5b36,5b37,5b38,5b39,5b3a,0,68ae,0} OL{9=MU Snp 3 Done}
M1ea0 Cac L{PF Snp 1} I{5818,5819,581a,581b,581c,581d,581e,581f,0,68ae,0} OL{9=PF Snp 1 Done}
M1ea1 Cac L{PF Snp 2} I{5820,5821,5822,5823,5824,5825,0,0,0,68ae,0} OL{9=PF Snp 2 Done}
M1ea2 Cac L{HS Snp 1} I{5828,5829,582a,582b,582c,582d,582e,582f,0,68ae,0} OL{9=HS Snp 1 Done}
M1ea3 Cac L{HS Snp 2} I{5830,5831,5832,5833,5834,5835,5836,5837,0,68ae,0} OL{9=HS Snp 2 Done}
M1c00 Ca8 L{Snap Fbk 1} I{6d88,0} OL{1=Snap Fbk 1}
M1c01 Ca8 L{Snap Fbk 2} I{6d89,0} OL{1=Snap Fbk 2}
M1c02 Ca8 L{Snap Fbk 3} I{6d8a,0} OL{1=Snap Fbk 3}
M1c03 Ca8 L{Snap Fbk 4} I{6d8b,0} OL{1=Snap Fbk 4}
M1c04 Ca8 L{Snap Fbk 5} I{6d8c,0} OL{1=Snap Fbk 5}
M1c05 Ca8 L{Snap Fbk 6} I{6d8d,0} OL{1=Snap Fbk 6}
M1c06 Ca8 L{Snap Fbk 7} I{6d8e,0} OL{1=Snap Fbk 7}
M1c07 Ca8 L{Snap Fbk 8} I{6d8f,0} OL{1=Snap Fbk 8}
M1c08 Ca8 L{Snap Fbk 9} I{6d90,0} OL{1=Snap Fbk 9}
M1c09 Ca8 L{Snap Fbk 10} I{6d91,0} OL{1=Snap Fbk 10}
M1c0a Ca8 L{Snap Fbk 11} I{6d92,0} OL{1=Snap Fbk 11}
M1c0b Ca8 L{Snap Fbk 12} I{6d93,0} OL{1=Snap Fbk 12}
M1c0c Ca8 L{Snap Fbk 13} I{6d94,0} OL{1=Snap Fbk 13}
M1c0d Ca8 L{Snap Fbk 14} I{6d95,0} OL{1=Snap Fbk 14}
M1c0e Ca8 L{Snap Fbk 15} I{6d96,0} OL{1=Snap Fbk 15}
M1c0f Ca8 L{Snap Fbk 16} I{6d97,0} OL{1=Snap Fbk 16}
M1c10 Ca8 L{Snap Fbk 17} I{6d98,0} OL{1=Snap Fbk 17}
M1c11 Ca8 L{Snap Fbk 18} I{6d99,0} OL{1=Snap Fbk 18}
M1c12 Ca8 L{Snap Fbk 19} I{6d9a,0} OL{1=Snap Fbk 19}
M1c13 Ca8 L{Snap Fbk 20} I{6d9b,0} OL{1=Snap Fbk 20}
M1c14 Ca8 L{Snap Fbk 21} I{6d9c,0} OL{1=Snap Fbk 21}
M1c15 Ca8 L{Snap Fbk 22} I{6d9d,0} OL{1=Snap Fbk 22}
M1c16 Ca8 L{Snap Fbk 23} I{6d9e,0} OL{1=Snap Fbk 23}
M1c17 Ca8 L{Snap Fbk 24} I{6d9f,0} OL{1=Snap Fbk 24}
M1c18 Ca8 L{Snap Fbk 25} I{6da0,0} OL{1=Snap Fbk 25}
M1c19 Ca8 L{Snap Fbk 26} I{6da1,0} OL{1=Snap Fbk 26}
M1c1a Ca8 L{Snap Fbk 27} I{6da2,0} OL{1=Snap Fbk 27}
M1c1b Ca8 L{Snap Fbk 28} I{6da3,0} OL{1=Snap Fbk 28}
M1c1c Ca8 L{Snap Fbk 29} I{6da4,0} OL{1=Snap Fbk 29}
M1c1d Ca8 L{Snap Fbk 30} I{6da5,0} OL{1=Snap Fbk 30}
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
M1b00 Ca7 L{Vln a Band} SR{Percentage,10,8,10,8,60,10,128} I{5800,7000,0} OL{1=Vln a Band}
M1b01 Ca7 L{Vln b Band} SR{Percentage,10,8,10,8,60,10,128} I{5801,7000,0} OL{1=Vln b Band}
M1b02 Ca7 L{Vln c Band} SR{Percentage,10,8,10,8,60,10,128} I{5802,7000,0} OL{1=Vln c Band}
M1b03 Ca7 L{Vll ab Band} SR{Percentage,10,8,10,8,60,10,128} I{5804,7000,0} OL{1=Vll ab Band}
M1b04 Ca7 L{Vll bc Band} SR{Percentage,10,8,10,8,60,10,128} I{5805,7000,0} OL{1=Vll bc Band}
M1b05 Ca7 L{Vll ca Band} SR{Percentage,10,8,10,8,60,10,128} I{5806,7000,0} OL{1=Vll ca Band}
M1b06 Ca7 L{Vln a Loss} SR{Percentage,1000,1000,50,40,5,5,200} I{5800,7000,0} OL{1=Vln a Loss}
M1b07 Ca7 L{Vln b Loss} SR{Percentage,1000,1000,50,40,5,5,200} I{5801,7000,0} OL{1=Vln b Loss}
M1b08 Ca7 L{Vln c Loss} SR{Percentage,1000,1000,50,40,5,5,200} I{5802,7000,0} OL{1=Vln c Loss}
M1b09 Ca7 L{I a Over} SR{Percentage,20,10,100,100,30,30,128} I{5808,7002,0} OL{1=I a Over}
M1b0a Ca7 L{I b Over} SR{Percentage,20,10,100,100,30,30,128} I{5809,7002,0} OL{1=I b Over}
M1b0b Ca7 L{I c Over} SR{Percentage,20,10,100,100,30,30,128} I{580a,7002,0} OL{1=I c Over}
M1b0c Ca7 L{I avg Over} SR{Percentage,20,10,100,100,30,30,128} I{580b,7002,0} OL{1=I avg Over}
M1b0d Ca7 L{I a Over Dmd} SR{Percentage,20,10,100,100,60,60,128} I{5898,7002,0} OL{1=I a Over Dmd}
M1b0e Ca7 L{I b Over Dmd} SR{Percentage,20,10,100,100,60,60,128} I{5899,7002,0} OL{1=I b Over Dmd}
M1b0f Ca7 L{I c Over Dmd} SR{Percentage,20,10,100,100,60,60,128} I{589a,7002,0} OL{1=I c Over Dmd}
M1b10 Ca7 L{I avg Over Dmd} SR{Percentage,20,10,100,100,60,60,128} I{589b,7002,0} OL{1=I avg Over Dmd}
M1f00 Cad L{Time Of Use} SR{NOV01-APR30,A 00:00@, B 07:00@, C 11:00@, B 17:00@, A 21:00.,A 00:00.,,,A 00:00.,MAY01-OCT31,A 00:00@, B 07:00@, D 12:00@, B 18:00@, A 22:00.,A 00:00@, B 12:00@, A 18:00.,,,A 00:00.,,,,,,,,,,,,,MON-FRI,SAT-SUN,,,JAN01@, DEC25,JAN01@, APR01@, JUL01@, OCT01} I{0,5b7d}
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
M1080 Cae L{kWh LED} SR{0.050,1.8,Absolute,Pulse,WATT LED} I{580f,0} OL{3=kWh LED}
M1081 Cae L{kVARh LED} SR{0.050,1.8,Absolute,Pulse,VAR LED} I{5813,0} OL{3=kVARh LED}
M1082 Cae L{kWh Del KYZ} SR{0.050,1.8,Forward,KYZ,NotUsed} I{580f,0} OL{3=kWh Del KYZ}
M1083 Cae L{kWh Rec KYZ} SR{0.050,1.8,Reverse,KYZ,NotUsed} I{580f,0} OL{3=kWh Rec KYZ}
M1084 Cae L{kVARh Del KYZ} SR{0.050,1.8,Forward,KYZ,NotUsed} I{5813,0} OL{3=kVARh Del KYZ}
M1085 Cae L{kVARh Rec KYZ} SR{0.050,1.8,Reverse,KYZ,NotUsed} I{5813,0} OL{3=kVARh Rec KYZ}
M200 Caf L{V unbal AO} SR{1.0,100.0,I/O Exp AnOut 1} I{5824} OL{1=V unbal AO}
M201 Caf L{I unbal AO} SR{1.0,100.0,I/O Exp AnOut 2} I{5825} OL{1=I unbal AO}
M202 Caf L{I avg AO} SR{1.0,100.0,I/O Exp AnOut 3} I{580b} OL{1=I avg AO}
M203 Caf L{kW tot AO} SR{1.0,100.0,I/O Exp AnOut 4} I{580f} OL{1=kW tot AO}
#
# The data screens: one Display module per Scroll trigger in use, shown by
# that trigger (normal display: triggers 1 to 8 of "Norm Scroll SD",
# alternate: those of "Alt Scroll SD", test mode: those of "Test Scroll
# SD"). Source titles "N/A" show each source's own label.
M1d00 Ca9 L{Norm Screen 1} SR{Four Parameter,Line Voltages,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5804,5805,5806,5807,6c0e,0,0}
M1d01 Ca9 L{Norm Screen 2} SR{Four Parameter,Phase Voltages,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5800,5801,5802,5803,6c0f,0,0}
M1d02 Ca9 L{Norm Screen 3} SR{Four Parameter,Currents,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5808,5809,580a,580b,6c10,0,0}
M1d03 Ca9 L{Norm Screen 4} SR{Four Parameter,Power Totals,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{580f,5813,5817,581b,6c11,0,0}
M1d04 Ca9 L{Norm Screen 5} SR{Two Parameter,Frequency and I4,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5827,5826,0,0,6c12,0,0}
M1d05 Ca9 L{Norm Screen 6} SR{Two Parameter with Timestamp,kW Demand,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{588f,5df1,0,0,6c13,0,0}
M1d06 Ca9 L{Norm Screen 7} SR{Date and Time (Local Time),Date and Time,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6c14,0,0}
M1d07 Ca9 L{Norm Screen 8} SR{Vector Diagram,Phasors,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6c15,0,0}
M1d08 Ca9 L{Alt Screen 1} SR{Four Parameter,kW,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{580c,580d,580e,580f,6c22,0,0}
M1d09 Ca9 L{Alt Screen 2} SR{Four Parameter,kVAR,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5810,5811,5812,5813,6c23,0,0}
M1d0a Ca9 L{Alt Screen 3} SR{Four Parameter,kVA,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5814,5815,5816,5817,6c24,0,0}
M1d0b Ca9 L{Alt Screen 4} SR{Four Parameter,Power Factor,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5818,5819,581a,581b,6c25,0,0}
M1d0c Ca9 L{Alt Screen 5} SR{Four Parameter,PF Lead,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{581c,581d,581e,581f,6c26,0,0}
M1d0d Ca9 L{Alt Screen 6} SR{Four Parameter,PF Lag,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5820,5821,5822,5823,6c27,0,0}
M1d0e Ca9 L{Alt Screen 7} SR{Three Parameter,Unbalance,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5824,5825,5827,0,6c28,0,0}
M1d0f Ca9 L{Alt Screen 8} SR{One Parameter,kW Total,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{580f,0,0,0,6c29,0,0}
M1d10 Ca9 L{Alt Screen 9} SR{Harmonics V1,V1 Harmonics,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6c2a,0,0}
M1d11 Ca9 L{Alt Screen 10} SR{Harmonics V2,V2 Harmonics,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6c2b,0,0}
M1d12 Ca9 L{Alt Screen 11} SR{Harmonics V3,V3 Harmonics,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6c2c,0,0}
M1d13 Ca9 L{Alt Screen 12} SR{Harmonics I1,I1 Harmonics,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6c2d,0,0}
M1d14 Ca9 L{Alt Screen 13} SR{Harmonics I2,I2 Harmonics,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6c2e,0,0}
M1d15 Ca9 L{Alt Screen 14} SR{Harmonics I3,I3 Harmonics,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6c2f,0,0}
M1d16 Ca9 L{Alt Screen 15} SR{Harmonics I4,I4 Harmonics,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6c30,0,0}
M1d17 Ca9 L{Alt Screen 16} SR{Three Parameter with Timestamp,Phase Voltages Updated,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5800,5801,5802,0,6c31,0,0}
M1d18 Ca9 L{Alt Screen 17} SR{One Parameter with Timestamp,kW Total Updated,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{580f,0,0,0,6c32,0,0}
M1d19 Ca9 L{Alt Screen 18} SR{One Parameter with Scaling,kW Total Scaled,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{580f,0,0,0,6c33,0,0}
M1d1a Ca9 L{Alt Screen 19} SR{Two Parameter with Scaling,Power Scaled,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{580f,5813,0,0,6c34,0,0}
M1d1b Ca9 L{Alt Screen 20} SR{Three Parameter with Scaling,kW Scaled,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{580c,580d,580e,0,6c35,0,0}
M1d1c Ca9 L{Alt Screen 21} SR{Four Parameter with Scaling,Totals Scaled,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{580f,5813,5817,580b,6dca,0,0}
M1d1d Ca9 L{Alt Screen 22} SR{One Parameter with Scaling and Timestamp,kVA Total Scaled,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5817,0,0,0,6dcb,0,0}
M1d1e Ca9 L{Alt Screen 23} SR{Four Parameter,Voltage Demand,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5880,5881,5882,5883,6dcc,0,0}
M1d1f Ca9 L{Alt Screen 24} SR{Four Parameter,Current Demand,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5888,5889,588a,588b,6dcd,0,0}
M1d20 Ca9 L{Alt Screen 25} SR{Four Parameter,Power Demand,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{588f,5ddd,5de1,5ded,6dce,0,0}
M1d21 Ca9 L{Alt Screen 26} SR{Two Parameter with Timestamp,Rolling Demand,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{4b12,4b13,0,0,6dcf,0,0}
M1d22 Ca9 L{Alt Screen 27} SR{Date (Local Time),Date,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6dd0,0,0}
M1d23 Ca9 L{Alt Screen 28} SR{Time (Local Time),Time,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6dd1,0,0}
M1d24 Ca9 L{Alt Screen 29} SR{Name Plate 1,Name Plate 1,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6dd2,0,0}
M1d25 Ca9 L{Alt Screen 30} SR{Name Plate 2,Name Plate 2,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6dd3,0,0}
M1d26 Ca9 L{Alt Screen 31} SR{Event Log,Event Log,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6dd4,0,0}
M1d27 Ca9 L{Alt Screen 32} SR{Two Parameter,Averages,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{5807,580b,0,0,6dd5,0,0}
M1d28 Ca9 L{Alt Screen 33} SR{Disk Simulator,kVARh Disk,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{3fc6,0,0,0,6dd6,0,0}
M1d29 Ca9 L{Test Screen 1} SR{All Segments,All Segments,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{0,0,0,0,6c36,0,0}
M1d2a Ca9 L{Test Screen 2} SR{Disk Simulator,kWh Disk,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{3fc5,0,0,0,6c37,0,0}
M1d2b Ca9 L{Test Screen 3} SR{Four Parameter,Test Totals,Default,Show Status Bar,Round,N/A,N/A,N/A,N/A,Default,Default,Default,Default} I{580f,5813,5817,581b,6c38,0,0}
