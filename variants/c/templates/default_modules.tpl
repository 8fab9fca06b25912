# Default framework of variant C: one module per line, installed at start-up
# (unless -n is given) and by the console command "f".
#
# Fixed objects: the Factory module's identity (its template name is the one
# the banner shows; its label is written by start-up), the three Power
# Meters, the Clock and the Event Log Controller. The Event Log Controller's
# line sets no setup values: a write of its depth, even of the same depth,
# gives it a new, empty log, and an install must not wipe the events logged.
M3 C97 SR{Tulm,VYN_COMPLIANT,,TulmV403,PQ-9999A999-99,9,TulmC_V400_FAC_V4.1.0.0.1,TulmC_V400_FAC_V4.1.0.0.1,1.4,C,1.0,1.0,1.0,1.0,EnterDeviceNamespaceHere,EnterDeviceNameHere,,,,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.0,1.000000,1.000000,1.000000,1.000000,1.000000,1.000000,1.000000,1.000000,1.000000,0.072464,0.000833,60Hz,60,000000000000}
M100 C98 L{Power Meter} SR{9S - 4 Wire Wye/Delta,120.0,120.0,5.0,5.0,Normal,Normal,Normal,Normal,Normal,Normal,ABC,ABC,Vector Calculation}
M101 C98 L{MU Power Meter}
M102 C98 L{HS Power Meter}
M1580 C9f L{Clock} SR{0,1362880800,1383444000,1394330400,1414893600,1425780000,1446343200,1457834400,1478397600,1489284000,1509847200,1520733600,1541296800,1552183200,1572746400,1583632800,1604196000,1615687200,1636250400,1647136800,1667700000,1678586400,1699149600,1710036000,1730599200,1741485600,1762048800,1772935200,1793498400,1804989600,1825552800,1836439200,1857002400,1867888800,1888452000,1899338400,1919901600,1930788000,1951351200,1962842400,1983405600,3600,COM3,UTC,Line Freq,Use Flag,No,86400}
Mb80 C93 L{Event Log Ctl}
#
# Modbus Slave modules: the Power Meter's outputs at Modbus registers 40011
# onwards, 32 registers per module (one-second values as unsigned 16-bit and
# signed 32-bit words, the high-speed values as unsigned 16-bit words).
M1680 Ca0 L{MB PM 1s U16 A} SR{Unsigned 16B,40011,No,-32767.0,32767.0,-32767,32767} I{5800,5801,5802,5803,5804,5805,5806,5807,5808,5809,580a,580b,580c,580d,580e,580f}
M1681 Ca0 L{MB PM 1s U16 B} SR{Unsigned 16B,40043,No,-32767.0,32767.0,-32767,32767} I{5810,5811,5812,5813,5814,5815,5816,5817,5818,5819,581a,581b,581c,581d,581e,581f}
M1682 Ca0 L{MB PM 1s U16 C} SR{Unsigned 16B,40075,No,-32767.0,32767.0,-32767,32767} I{5820,5821,5822,5823,5824,5825,5826,5827,0,0,0,0,0,0,0,0}
M1683 Ca0 L{MB PM 1s S32 A} SR{Signed 32B,40107,No,-32767.0,32767.0,-32767,32767} I{5800,5801,5802,5803,5804,5805,5806,5807,5808,5809,580a,580b,580c,580d,580e,580f}
M1684 Ca0 L{MB PM 1s S32 B} SR{Signed 32B,40139,No,-32767.0,32767.0,-32767,32767} I{5810,5811,5812,5813,5814,5815,5816,5817,5818,5819,581a,581b,581c,581d,581e,581f}
M1685 Ca0 L{MB PM 1s S32 C} SR{Signed 32B,40171,No,-32767.0,32767.0,-32767,32767} I{5820,5821,5822,5823,5824,5825,5826,5827,0,0,0,0,0,0,0,0}
M1686 Ca0 L{MB PM HS U16 A} SR{Unsigned 16B,40203,No,-32767.0,32767.0,-32767,32767} I{5828,5829,582a,582b,582c,582d,582e,582f,5830,5831,5832,5833,5834,5835,5836,5837}
M1687 Ca0 L{MB PM HS U16 B} SR{Unsigned 16B,40235,No,-32767.0,32767.0,-32767,32767} I{5838,5839,583a,583b,583c,583d,583e,583f,5840,5841,5842,5843,5844,5845,5846,5847}
M1688 Ca0 L{MB PM HS U16 C} SR{Unsigned 16B,40267,No,-32767.0,32767.0,-32767,32767} I{5848,5849,584a,584b,584c,584d,584e,584f,0,0,0,0,0,0,0,0}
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
M1e01 Cab L{Alt Scroll SD} SR{6,32,60} I{68c2,68c3,68c1,618f}
M1e02 Cab L{Test Scroll SD} SR{6,3,60} I{68c2,68c3,68c1,609b}
