# Revenue-lock lists of variant C: one list name per line, then module
# handles in hexadecimal, a run of consecutive handles written first-last.
# Lines of one list follow each other in the list's stored order.
#   fully_locked        modules that cannot be reconfigured while locked (500 at most)
#   writable_locked     modules whose outputs clients write (50 at most)
#   front_panel_locked  modules only the front panel changes (20 at most)
#   persistent          modules that cannot be deleted (20 at most)
fully_locked 0100-0102 1082-1085 1180 1182 118E-1193 1198 119A 119C 1201 1281-1282 1284-1288 129A-129B 12A1-12A3 12B1
fully_locked 1500-1518 151A 1520-1524 1526-152A 1900 1907-190C 1C04-1C06 1D00-1D59 1D80 1E00-1E05 1E8C-1E8E
fully_locked 0280 2800-2805 0281-028A 0384 0400-0403 0406 041D-0432 0469 046E 0480-048B 048B-0497 0500-0508 0508-052F 0536-0539 0556 055B-055C
fully_locked 059A-059C 0613 061A-061F 0624 0629 0638-0663 0680 068D 0800 094D 0952 0957 0980 0982-0984 0988-098A 0991
fully_locked 0A00-0A02 0A07 0A09-0A0A 0A0C 0A80-0A87 0A8B-0A8D 0A90 0A93-0A94 0AA0-0AA8 0B02-0B0D 0B18-0B19 0B1D 0B1F-0B21 0B24-0B25 0B2E-0B30 0C80 0D05-0D1D
writable_locked 118D 1200
front_panel_locked 1213 1212 1215 1214 118C
persistent 118C 118D 1200 1212 1213 1214 1215 129A 0B06
