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
