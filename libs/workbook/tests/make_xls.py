#!/usr/bin/python3
# Writes the legacy reading fixture with an independent writer: the cells of the reading
# table of the workbook tests, on the sheet "数据" under a header row.
import datetime
import os
import sys

import xlwt

out = sys.argv[1]
os.makedirs(os.path.dirname(out), exist_ok=True)
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("数据")
bold = xlwt.easyxf("font: bold on")
date = xlwt.easyxf(num_format_str="yyyy-mm-dd")
for col, head in enumerate(["姓名", "金额", "比例", "数量", "日期"]):
    sheet.write(0, col, head, bold)
sheet.write(1, 0, "张三")
sheet.write(1, 1, 1234.5)
sheet.write(1, 2, 0.0075)
sheet.write(1, 3, 200)
sheet.write(1, 4, datetime.date(2024, 3, 15), date)
book.add_sheet("其他").write(0, 0, "别的表")
tmp = out + ".tmp"
book.save(tmp)
os.replace(tmp, out)
