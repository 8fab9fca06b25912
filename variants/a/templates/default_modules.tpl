# Default framework of variant A: one module per line, installed at start-up
# (unless -n is given) and by the console command "f".
#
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
