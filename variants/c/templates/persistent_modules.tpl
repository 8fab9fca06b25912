# Persistent modules: installed at every start, before and after the default
# framework. One template command per line.
M118c C90 L{Test Mode Enble} SR{15} OL{1=Test Mode Enble} BV0
M1213 C91 L{Scroll Frz Pul} SR{0} OL{1=Scroll Frz Pul}
M1214 C91 L{Scroll Up Pul} SR{0} OL{1=Scroll Up Pul}
M1215 C91 L{Scroll Dwn Pul} SR{0} OL{1=Scroll Dwn Pul}
M1200 C91 L{Peak Dmd Rset} SR{15} OL{1=Peak Dmd Rset}
M1212 C91 L{Master Reset} SR{15} OL{1=Master Reset}
M118d C90 L{Norm/Alt Disp} SR{15} OL{1=Norm/Alt Disp} BV1
M129a C9d L{Nrm Master Rset} SR{Log Off} I{68c0,0,0,0,0,0,0,0,0,0,608d} OL{1=Nrm Master Rset}
Mb06 C9c L{Tst Mode Invert} SR{NOR,Log Off,Instantaneous} I{609b,0,0,0,0,0,0,0,0,0,0} OL{1=Tst Mode Invert,2=NormalMode}
