# Default framework of variant B: one module per line, installed at start-up
# (unless -n is given) and by the console command "f".
#
# Fixed objects: the Factory module's identity (its template name is the one
# the banner shows; its label is written by start-up), the three Power
# Meters, the Clock and the Event Log Controller. The Event Log Controller's
# line sets no setup values: a write of its depth, even of the same depth,
# gives it a new, empty log, and an install must not wipe the events logged.
M3 C97 SR{Tulm,VYN_COMPLIANT,,TulmV403,PQ-9999A999-99,9,TulmB_V400_FAC_V4.1.0.0.1,TulmB_V400_FAC_V4.1.0.0.1,1.4,B,1.0,1.0,1.0,1.0,EnterDeviceNamespaceHere,EnterDeviceNameHere,,,,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.000000,1.000000,1.000000,1.000000,1.000000,1.000000,1.000000,1.000000,1.000000,0.072464,0.000833,60Hz,60,000000000000}
M100 C98 L{Power Meter} SR{9S - 4 Wire Wye/Delta,120.0,120.0,5.0,5.0,Normal,Normal,Normal,Normal,Normal,Normal,ABC,ABC,Vector Calculation}
M101 C98 L{MU Power Meter}
M102 C98 L{HS Power Meter}
M1580 C9f L{Clock} SR{0,1362880800,1383444000,1394330400,1414893600,1425780000,1446343200,1457834400,1478397600,1489284000,1509847200,1520733600,1541296800,1552183200,1572746400,1583632800,1604196000,1615687200,1636250400,1647136800,1667700000,1678586400,1699149600,1710036000,1730599200,1741485600,1762048800,1772935200,1793498400,1804989600,1825552800,1836439200,1857002400,1867888800,1888452000,1899338400,1919901600,1930788000,1951351200,1962842400,1983405600,3600,COM3,UTC,Line Freq,Use Flag,No,86400}
Mb80 C93 L{Event Log Ctl}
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
