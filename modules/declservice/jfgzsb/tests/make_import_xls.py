#!/usr/bin/python3
# Writes the legacy import workbook of the wage-declaration service tests with an
# independent writer: the by-person layout with one passing row and one with a bad wage.
import os
import sys

import xlwt

out = sys.argv[1]
os.makedirs(os.path.dirname(out), exist_ok=True)
book = xlwt.Workbook(encoding="utf-8")
sheet = book.add_sheet("缴费工资申报")
sheet.write(1, 0, "缴费人编码：")
for col, head in enumerate(["证件类型", "证件号码", "姓名", "当前缴费工资", "新缴费工资", "生效月份"]):
    sheet.write(2, col, head)
for row, values in ((3, ["201 - 居民身份证", "320102199001010011", "张伟", "6000", "7000"]),
                    (4, ["201 - 居民身份证", "320102198803030033", "王强", "5000", "abc"])):
    for col, value in enumerate(values):
        sheet.write(row, col, value)
tmp = out + ".tmp"
book.save(tmp)
os.replace(tmp, out)
