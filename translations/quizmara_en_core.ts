<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>BankBoard</name>
    <message>
        <source>打开自定</source>
        <translation>Reopen bank</translation>
    </message>
    <message>
        <source>可抽</source>
        <translation>Can draw</translation>
    </message>
    <message>
        <source>状态：正在合并第：%1行</source>
        <translation>Status: reading row %1</translation>
    </message>
    <message>
        <source>状态：题库打开</source>
        <translation>Status: question bank open</translation>
    </message>
    <message>
        <source>题库(*.xls;*.xlsx;*.xlsm;*.txt;*.csv)</source>
        <translation>Question banks (*.xls;*.xlsx;*.xlsm;*.txt;*.csv)</translation>
    </message>
    <message>
        <source>“%1”已经存在，是否替换这个题库？</source>
        <translation>“%1” already exists. Replace this question bank?</translation>
    </message>
    <message>
        <source>文件名不能少于4个字母 或 没有选择文件！</source>
        <translation>The file name is too short, or no file was chosen!</translation>
    </message>
    <message>
        <source>确定后，打开安装目录下的“文字题”文件夹，可进行：删除、添加、修改，等操作。</source>
        <translation>Click OK to open the text question bank folder in the install folder, where you can delete, add or edit question banks.</translation>
    </message>
    <message>
        <source>提示：这个题库有 %1 处错误，例如第%2行：%3。可用“文字题”菜单中的“检查题库”查看全部。</source>
        <translation>Note: this question bank has %1 error(s), for example row %2: %3. Use “Check question bank” in the “Text questions” menu to see them all.</translation>
    </message>
</context>
<context>
    <name>BankCheck</name>
    <message>
        <source>“%1”没有答案文件“%2”</source>
        <translation>“%1” has no answer file “%2”</translation>
    </message>
    <message>
        <source>文件夹里没有图片题或音视频题</source>
        <translation>The folder holds no picture, audio or video questions</translation>
    </message>
    <message>
        <source>没有题目（G列为空）</source>
        <translation>No question (column G is empty)</translation>
    </message>
    <message>
        <source>空行：这个题板按钮没有题目</source>
        <translation>Empty row: this board tile has no question</translation>
    </message>
    <message>
        <source>没有正确答案（F列为空）</source>
        <translation>No correct answer (column F is empty)</translation>
    </message>
    <message>
        <source>答案“%1”像是选项字母，但这道题没有选项</source>
        <translation>The answer “%1” looks like option letters, but this question has no options</translation>
    </message>
    <message>
        <source>答案“%1”中的%2不是这道题的选项</source>
        <translation>%2 in the answer “%1” is not an option of this question</translation>
    </message>
    <message>
        <source>与第%1行的题目重复</source>
        <translation>Same question as row %1</translation>
    </message>
    <message>
        <source>题目太长：在题目页上用现在的题目字号放不下，会自动缩小字号</source>
        <translation>Question too long: it does not fit the question page at the current font size, so the font will be made smaller</translation>
    </message>
    <message>
        <source>无法读取这个文件</source>
        <translation>Cannot read this file</translation>
    </message>
    <message>
        <source>这不是题库：文件里不是文字（可能是图片或其他文件改了扩展名）</source>
        <translation>This is not a question bank: the file does not hold text (perhaps a picture or another file with a changed extension)</translation>
    </message>
    <message>
        <source>不是可读取的Excel工作簿</source>
        <translation>Not a readable Excel workbook</translation>
    </message>
    <message>
        <source>题库是空的</source>
        <translation>The question bank is empty</translation>
    </message>
    <message>
        <source>文件太大（超过64MB），不像是题库</source>
        <translation>The file is too large (over 64 MB) to be a question bank</translation>
    </message>
    <message>
        <source>第%1行的文字太多，不像是题库（一格最多32767个字，整个题库最多1.5亿个字）</source>
        <translation>Row %1 holds too much text for a question bank (at most 32767 characters a cell, 150 million characters for the whole bank)</translation>
    </message>
    <message>
        <source>工作簿设置了打开密码：请在Excel或WPS中删去密码，保存后再检查</source>
        <translation>The workbook is protected with a password to open it: remove the password in Excel or WPS, save it and check it again</translation>
    </message>
    <message>
        <source>工作簿已损坏，读不出任何题目</source>
        <translation>The workbook is damaged: not one question can be read</translation>
    </message>
    <message>
        <source>工作簿已损坏：读到这一行时出错，这一行可能不完整，后面的题目都没有读到</source>
        <translation>The workbook is damaged: reading failed in this row; the row may be incomplete and no later question was read</translation>
    </message>
    <message>
        <source>%1列是公式，但文件里没有它的计算结果，题目页上是空的（用Excel或WPS打开并保存一次即可）</source>
        <translation>Column %1 holds a formula whose result the file does not hold, so the question page shows nothing there (open and save the file once in Excel or WPS)</translation>
    </message>
    <message>
        <source>题库检查：%1</source>
        <translation>Question bank check: %1</translation>
    </message>
    <message>
        <source>无法检查：%1</source>
        <translation>Cannot check: %1</translation>
    </message>
    <message>
        <source>共 %1 道题（文件）</source>
        <translation>%1 questions (files)</translation>
    </message>
    <message>
        <source>共 %1 道题</source>
        <translation>%1 questions</translation>
    </message>
    <message>
        <source>%1，编码 %2</source>
        <translation>%1, encoding %2</translation>
    </message>
    <message>
        <source>没有发现问题。</source>
        <translation>No problems found.</translation>
    </message>
    <message>
        <source>错误 %1 处，提醒 %2 处：</source>
        <translation>%1 error(s), %2 warning(s):</translation>
    </message>
    <message>
        <source>【错误】第%1行：%2</source>
        <translation>[Error] Row %1: %2</translation>
    </message>
    <message>
        <source>【提醒】第%1行：%2</source>
        <translation>[Warning] Row %1: %2</translation>
    </message>
    <message>
        <source>【错误】%1</source>
        <translation>[Error] %1</translation>
    </message>
    <message>
        <source>【提醒】%1</source>
        <translation>[Warning] %1</translation>
    </message>
</context>
<context>
    <name>BankFile</name>
    <message>
        <source>提示：题库文件打开错误，需是2003格式的xls格式，如不是打开另存一下。”</source>
        <translation>Note: the question bank could not be opened. It must be an Excel 97-2003 .xls file; if it is not, open it and save it in that format.</translation>
    </message>
    <message>
        <source>或：打开xls文件后，另存为“文本文件(制表符分隔)(*.txt)”这个格式！</source>
        <translation>Or: open the .xls file and save it as “Text (Tab delimited) (*.txt)”!</translation>
    </message>
    <message>
        <source>提示：发现文件是空的，请重新查看一下文件！</source>
        <translation>Note: the file is empty. Please check the file!</translation>
    </message>
    <message>
        <source>提示：“%1”不是可读取的Excel工作簿。请用Excel或WPS打开它，另存为“Excel 工作簿(*.xlsx)”或“Excel 97-2003 工作簿(*.xls)”后再打开。</source>
        <translation>Note: “%1” is not a readable Excel workbook. Open it in Excel or WPS, save it as “Excel Workbook (*.xlsx)” or “Excel 97-2003 Workbook (*.xls)”, then open it again.</translation>
    </message>
    <message>
        <source>提示：“%1”第%2行的文字太多，不像是题库（一格最多32767个字，整个题库最多1.5亿个字）。请删去多余的内容，另存后再打开。</source>
        <translation>Note: row %2 of “%1” holds too much text for a question bank (at most 32767 characters a cell, 150 million characters for the whole bank). Remove what does not belong, save it again, then open it.</translation>
    </message>
    <message>
        <source>提示：“%1”太大（超过64MB），不像是题库。请删去多余的内容后再打开。</source>
        <translation>Note: “%1” is too large (over 64 MB) to be a question bank. Remove what does not belong, then open it again.</translation>
    </message>
    <message>
        <source>提示：“%1”设置了打开密码，程序无法读取。请用Excel打开它（输入密码），在“文件→信息→保护工作簿→用密码进行加密”中删去密码并保存（WPS：“文件→文档加密→密码加密”中删去密码），或另存一份不设密码的副本，再打开。</source>
        <translation>Note: “%1” is protected with a password to open it, and the program cannot read it. Open it in Excel (with the password), remove the password under “File → Info → Protect Workbook → Encrypt with Password” and save it (WPS: remove it under “File → Document Encryption → Password Encryption”), or save a copy without a password, then open it again.</translation>
    </message>
    <message>
        <source>提示：“%1”已损坏，读不出任何题目。请用Excel或WPS打开它（Excel可用“打开并修复”），另存后再打开。</source>
        <translation>Note: “%1” is damaged and not one question can be read. Open it in Excel or WPS (Excel offers “Open and Repair”), save it again, then open it.</translation>
    </message>
    <message>
        <source>提示：“%1”已损坏，读到第%2行时出错：第%2行可能不完整，后面的题目都没有读到。题板只有已读出的题目；请用Excel或WPS打开它，另存后再打开。</source>
        <translation>Note: “%1” is damaged: reading failed in row %2. Row %2 may be incomplete and no later question was read. The board holds only the questions read; open the file in Excel or WPS, save it again, then open it.</translation>
    </message>
    <message>
        <source>题库名称只能是一个文件名，不能含有路径（“\”、“/”、盘符或“..”）！请重新填写“名称”。</source>
        <translation>A question bank name must be a plain file name, without a path (“\”, “/”, a drive letter or “..”)! Please fill in “Name” again.</translation>
    </message>
</context>
<context>
    <name>CuePlayer</name>
    <message>
        <source>静音</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>静音√</source>
        <translation>Mute ✓</translation>
    </message>
</context>
<context>
    <name>Journal</name>
    <message>
        <source>磁盘已满</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>文件只读</source>
        <translation>the file is read-only</translation>
    </message>
    <message>
        <source>无法创建或打开文件</source>
        <translation>the file cannot be created or opened</translation>
    </message>
    <message>
        <source>没有权限</source>
        <translation>no permission</translation>
    </message>
    <message>
        <source>读写出错</source>
        <translation>read or write error</translation>
    </message>
    <message>
        <source>正被另一个运行中的程序使用</source>
        <translation>in use by another running program</translation>
    </message>
    <message>
        <source>不是数据库文件</source>
        <translation>not a database file</translation>
    </message>
    <message>
        <source>文件已损坏</source>
        <translation>the file is damaged</translation>
    </message>
    <message>
        <source>无法读取比赛记录 %1：文件不存在。</source>
        <translation>Cannot read the show journal %1: the file does not exist.</translation>
    </message>
    <message>
        <source>无法读取比赛记录 %1：它由较新版本的程序写成。</source>
        <translation>Cannot read the show journal %1: it was written by a newer version of the program.</translation>
    </message>
    <message>
        <source>无法读取比赛记录 %1：它不是本程序的比赛记录。</source>
        <translation>Cannot read the show journal %1: it is not a show journal of this program.</translation>
    </message>
    <message>
        <source>无法读取比赛记录 %1：%2。</source>
        <translation>Cannot read the show journal %1: %2.</translation>
    </message>
    <message>
        <source>已损坏</source>
        <translation>damaged</translation>
    </message>
    <message>
        <source>是别的程序的数据库</source>
        <translation>a database of another program</translation>
    </message>
    <message>
        <source>比赛记录 %1 由较新版本的程序写成，本程序不能续写；文件原样保留，本场比赛不做记录。</source>
        <translation>The show journal %1 was written by a newer version of the program and cannot be continued here; the file is left as it is, and this show will not be recorded.</translation>
    </message>
    <message>
        <source>比赛记录 %1 正被另一个运行中的程序使用，本场比赛不做记录。</source>
        <translation>The show journal %1 is in use by another running program; this show will not be recorded.</translation>
    </message>
    <message>
        <source>比赛记录无法写入：%1 %2，本场比赛不做记录。</source>
        <translation>Cannot write the show journal %1 (%2); this show will not be recorded.</translation>
    </message>
    <message>
        <source>比赛记录 %1 %2，且无法改名留存，本场比赛不做记录。</source>
        <translation>The show journal %1: %2, and it could not be renamed to keep it; this show will not be recorded.</translation>
    </message>
    <message>
        <source>比赛记录 %1 %2，已改名为 %3 留存；新的记录也无法写入（%4），本场比赛不做记录。</source>
        <translation>The show journal %1: %2. It was kept as %3; a new journal cannot be written either (%4), so this show will not be recorded.</translation>
    </message>
    <message>
        <source>比赛记录 %1 %2，已改名为 %3 留存，本场比赛记入新建的记录。</source>
        <translation>The show journal %1: %2. It was kept as %3; this show is recorded in a new journal.</translation>
    </message>
    <message>
        <source>比赛记录 %1 已被删除或移走，本场比赛此后不再记录。</source>
        <translation>The show journal %1 was deleted or moved; the rest of this show will not be recorded.</translation>
    </message>
    <message>
        <source>比赛记录 %1 写入失败（%2），本场比赛此后不再记录。</source>
        <translation>Writing the show journal %1 failed (%2); the rest of this show will not be recorded.</translation>
    </message>
    <message>
        <source>比赛记录 %1 写入失败（%2），本场比赛的结束没有记下。</source>
        <translation>Writing the show journal %1 failed (%2); the end of this show was not recorded.</translation>
    </message>
    <message>
        <source>比赛记录 %1 写入失败（%2）。之后的记录暂存在内存里，每隔几秒重试，恢复后自动补写。</source>
        <translation>The show journal %1 could not be written (%2). Events are kept in memory and tried again every few seconds; they are written as soon as that works.</translation>
    </message>
    <message>
        <source>比赛记录 %1 已恢复写入，暂存的 %2 条记录都已补写。</source>
        <translation>The show journal %1 is being written again; all %2 events kept in memory have been written.</translation>
    </message>
    <message>
        <source>比赛记录 %1 在比赛中被删除或移走</source>
        <translation>The show journal %1 was deleted or moved during the show</translation>
    </message>
    <message>
        <source>比赛记录 %1 在比赛中被截短或替换，原文件已改名为 %2 留存</source>
        <translation>The show journal %1 was cut short or replaced during the show; the file was kept as %2</translation>
    </message>
    <message>
        <source>；新的记录无法建立，本场比赛此后不再记录。</source>
        <translation>; a new journal could not be made, so the rest of this show is not recorded.</translation>
    </message>
    <message>
        <source>；本场比赛此后记入新建的记录。</source>
        <translation>; the rest of this show goes into a new journal.</translation>
    </message>
</context>
<context>
    <name>LotDrawing</name>
    <message>
        <source>开始</source>
        <translation>Start</translation>
    </message>
</context>
<context>
    <name>OpenQuestion</name>
    <message>
        <source>开始计时</source>
        <translation>Start timer</translation>
    </message>
    <message>
        <source>时间到！</source>
        <translation>Time’s up!</translation>
    </message>
    <message>
        <source>抢答中...</source>
        <translation>Buzz now!</translation>
    </message>
    <message>
        <source>开始抢答后自动播放，背景上 左键=播放,右键=暂停,中键=重播</source>
        <translation>Plays when the buzz-in opens. On the background: left click = play, right click = pause, middle click = replay</translation>
    </message>
    <message>
        <source>鼠标在主背景上：左键=播放,右键=暂停,中键=重播</source>
        <translation>On the main background: left click = play, right click = pause, middle click = replay</translation>
    </message>
    <message>
        <source>%1号台</source>
        <translation>Station %1</translation>
    </message>
    <message>
        <source>%1号台抢答成功</source>
        <translation>Station %1 buzzed first</translation>
    </message>
    <message>
        <source>%1号台抢答犯规</source>
        <translation>Station %1: foul</translation>
    </message>
    <message>
        <source>F%1 抢答成功，领先 F%2 %3 毫秒</source>
        <translation>F%1 buzzed first, %3 ms ahead of F%2</translation>
    </message>
    <message>
        <source>犯规：%1</source>
        <translation>Foul: %1</translation>
    </message>
    <message>
        <source>已答：%1</source>
        <translation>Answered: %1</translation>
    </message>
    <message>
        <source>正确答案：%1</source>
        <translation>Correct answer: %1</translation>
    </message>
    <message>
        <source>%1、%2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>%1；%2</source>
        <translation>%1; %2</translation>
    </message>
    <message>
        <source>%1抢答成功</source>
        <translation>%1 buzzed first</translation>
    </message>
    <message>
        <source>%1抢答犯规</source>
        <translation>%1: foul</translation>
    </message>
</context>
<context>
    <name>QuestionPage</name>
    <message>
        <source>抢答题</source>
        <translation>Buzz-in question</translation>
    </message>
    <message>
        <source>答题：</source>
        <translation>Question:</translation>
    </message>
    <message>
        <source>答案</source>
        <translation>Answer</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>准备抢答</source>
        <translation>Buzz-in</translation>
    </message>
    <message>
        <source>可用电脑键盘F1至F12模拟抢答！</source>
        <translation>Press F1 to F12 on the keyboard to buzz in!</translation>
    </message>
    <message>
        <source>其他台重新抢答</source>
        <translation>Reopen for the others</translation>
    </message>
</context>
<context>
    <name>QuestionTable</name>
    <message>
        <source>第%1题：%2</source>
        <translation>Question %1: %2</translation>
    </message>
</context>
<context>
    <name>Report</name>
    <message>
        <source>文字题</source>
        <translation>Text question</translation>
    </message>
    <message>
        <source>图片题</source>
        <translation>Picture question</translation>
    </message>
    <message>
        <source>音视频题</source>
        <translation>Audio/video question</translation>
    </message>
    <message>
        <source>自定义题</source>
        <translation>Custom question</translation>
    </message>
    <message>
        <source>领先 %1 %2 毫秒</source>
        <translation>%2 ms ahead of %1</translation>
    </message>
    <message>
        <source>%1 犯规</source>
        <translation>%1 foul</translation>
    </message>
    <message>
        <source>计时中</source>
        <translation>Running</translation>
    </message>
    <message>
        <source>时间到</source>
        <translation>Time’s up</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>停在 %1.%2 秒</source>
        <translation>Stopped at %1.%2 s</translation>
    </message>
    <message>
        <source>（题库已改动）</source>
        <translation>(question bank changed)</translation>
    </message>
    <message>
        <source>未正常结束</source>
        <translation>did not end normally</translation>
    </message>
    <message>
        <source>%1 结束</source>
        <translation>ended %1</translation>
    </message>
    <message>
        <source>第 %1 场比赛：%2 开始，%3</source>
        <translation>Show %1: started %2, %3</translation>
    </message>
</context>
<context>
    <name>RollCall</name>
    <message>
        <source>%1%2</source>
        <comment>two sentences in a row</comment>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>已响应 %1/%2 台。</source>
        <translation>%1 of %2 stations responded.</translation>
    </message>
    <message>
        <source>未响应：%1。</source>
        <translation>No response: %1.</translation>
    </message>
    <message>
        <source>按住不放：%1。</source>
        <translation>Held down: %1.</translation>
    </message>
    <message>
        <source>同时按下测试中：请所有选手一起按下抢答器。</source>
        <translation>Press-together test: all players, press your buzzers at the same time.</translation>
    </message>
    <message>
        <source>同时按下：一个也没有收到。</source>
        <translation>Pressed together: none came through.</translation>
    </message>
    <message>
        <source>同时按下：收到 %1。</source>
        <translation>Pressed together: %1 came through.</translation>
    </message>
    <message>
        <source>同时按下：收到 %1，没有收到 %2。</source>
        <translation>Pressed together: %1 came through, %2 did not.</translation>
    </message>
    <message>
        <source>按住不放</source>
        <translation>Held down</translation>
    </message>
    <message>
        <source>同时按下时未收到</source>
        <translation>Lost when pressed together</translation>
    </message>
    <message>
        <source>未响应</source>
        <translation>No response</translation>
    </message>
    <message>
        <source>按下</source>
        <translation>Pressed</translation>
    </message>
    <message>
        <source>正常</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>RollCallScreen</name>
    <message>
        <source>%1号台</source>
        <translation>Station %1</translation>
    </message>
    <message>
        <source>抢答器检测</source>
        <translation>Buzzer check</translation>
    </message>
    <message>
        <source>学习</source>
        <translation>Learn</translation>
    </message>
    <message>
        <source>提前按键：犯规，本题抢答结束</source>
        <translation>Early press: foul, the buzz-in ends</translation>
    </message>
    <message>
        <source>提前按键：该台锁定0.25秒</source>
        <translation>Early press: the station is locked for 0.25 s</translation>
    </message>
    <message>
        <source>提前按键：该台本题不能抢答</source>
        <translation>Early press: the station is out for this question</translation>
    </message>
    <message>
        <source>答错后可让其余各台重新抢答</source>
        <translation>After a wrong answer, the other stations may buzz again</translation>
    </message>
    <message>
        <source>同时按下测试</source>
        <translation>Press-together test</translation>
    </message>
    <message>
        <source>重新检测</source>
        <translation>Check again</translation>
    </message>
    <message>
        <source>恢复F1至F12</source>
        <translation>Reset to F1 to F12</translation>
    </message>
    <message>
        <source>已恢复：1号台至12号台为F1至F12。</source>
        <translation>Reset: stations 1 to 12 are F1 to F12.</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>请每位选手按一下抢答器：按下的台号会亮起。</source>
        <translation>Each player, press your buzzer once: your station lights up.</translation>
    </message>
    <message>
        <source>按键 %1</source>
        <translation>Key %1</translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <source>
手柄按钮 %1</source>
        <translation>
Pad button %1</translation>
    </message>
    <message>
        <source>请按第%1号抢答器（Esc 取消）</source>
        <translation>Press the buzzer of station %1 (Esc to cancel)</translation>
    </message>
    <message>
        <source>未分配的按键：%1。</source>
        <translation>Not a buzzer: %1.</translation>
    </message>
    <message>
        <source>%1：%2。</source>
        <translation>%1: %2.</translation>
    </message>
    <message>
        <source>%1留给主持人使用，请换一个键。</source>
        <translation>%1 is kept for the host; please choose another key.</translation>
    </message>
    <message>
        <source>%1已是%2的抢答器，没有改动。</source>
        <translation>%1 is already the buzzer of %2; nothing changed.</translation>
    </message>
    <message>
        <source>无法保存抢答器设置（data\buzzers.txt）。</source>
        <translation>Cannot save the buzzer settings (data\buzzers.txt).</translation>
    </message>
    <message>
        <source>手机网络补偿上限：%1 毫秒</source>
        <translation>Phone network credit at most %1 ms</translation>
    </message>
    <message>
        <source>手机网络补偿：关闭（按到达时刻判定）</source>
        <translation>Phone network credit: off (judged on arrival)</translation>
    </message>
</context>
<context>
    <name>Scores</name>
    <message>
        <source>%1号台</source>
        <translation>Station %1</translation>
    </message>
</context>
<context>
    <name>SettingsScreen</name>
    <message>
        <source>参数设置 | 文字题库加载</source>
        <translation>Settings | Text question banks</translation>
    </message>
    <message>
        <source>模版样式</source>
        <translation>Template</translation>
    </message>
    <message>
        <source>题目模版样式</source>
        <translation>Question bank template</translation>
    </message>
    <message>
        <source>基本参数</source>
        <translation>Basic settings</translation>
    </message>
    <message>
        <source>倒计时提示：</source>
        <translation>Countdown warning:</translation>
    </message>
    <message>
        <source>开题后自动倒计时</source>
        <translation>Start the countdown when a question opens</translation>
    </message>
    <message>
        <source>电脑抢答模式(F1至F12键)</source>
        <translation>Keyboard buzz-in (keys F1 to F12)</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>题板分布：</source>
        <translation>Board layout:</translation>
    </message>
    <message>
        <source>乘</source>
        <translation>×</translation>
    </message>
    <message>
        <source>题目范围：</source>
        <translation>Question range:</translation>
    </message>
    <message>
        <source>至</source>
        <translation>to</translation>
    </message>
    <message>
        <source>按纽字体：</source>
        <translation>Tile font:</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>答题总倒计时：</source>
        <translation>Answer countdown:</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>s</translation>
    </message>
    <message>
        <source>字体与图片</source>
        <translation>Fonts and pictures</translation>
    </message>
    <message>
        <source>字体字号</source>
        <translation>Question font</translation>
    </message>
    <message>
        <source>字样</source>
        <translation>Sample</translation>
    </message>
    <message>
        <source>未答题图</source>
        <translation>Unanswered tile</translation>
    </message>
    <message>
        <source>已答题图</source>
        <translation>Answered tile</translation>
    </message>
    <message>
        <source>主背景图</source>
        <translation>Main background</translation>
    </message>
    <message>
        <source>删</source>
        <translation>Del</translation>
    </message>
    <message>
        <source>注：RBG模式500K以下</source>
        <translation>Note: RGB mode, under 500 KB</translation>
    </message>
    <message>
        <source>文字题</source>
        <translation>Text questions</translation>
    </message>
    <message>
        <source>1、打开</source>
        <translation>1. Open</translation>
    </message>
    <message>
        <source>2、添加到题库</source>
        <translation>2. Add to the banks</translation>
    </message>
    <message>
        <source>删除、添加、修改 题库</source>
        <translation>Delete, add, edit banks</translation>
    </message>
    <message>
        <source>添加 + 生成题板</source>
        <translation>Add + build board</translation>
    </message>
    <message>
        <source>路径：</source>
        <translation>Path:</translation>
    </message>
    <message>
        <source>名称：</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>答案</source>
        <translation>Answer</translation>
    </message>
    <message>
        <source>状态：</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>有效列数：7列，ABCDE是答案内容，F是正确答案，G列是题目。</source>
        <translation>Columns used: 7. A to E are the options, F is the correct answer, G is the question.</translation>
    </message>
    <message>
        <source>1、题库形式：2003 Excel格式(具体模版样式从左上角这个菜单中查看)，如不是打开后另存为这个格式；</source>
        <translation>1. Bank format: Excel 97-2003 workbook (see the template in the menu at the top left); if it is not, open it and save it in this format;</translation>
    </message>
    <message>
        <source>2、或：打开Excel将这7列一起复制到记事本txt中，保存后，打开。</source>
        <translation>2. Or: copy these 7 columns from Excel into a Notepad .txt file, save it, then open it.</translation>
    </message>
    <message>
        <source>注：一屏最多显示400题</source>
        <translation>Note: one screen shows at most 400 questions</translation>
    </message>
    <message>
        <source>注：仅需选择字体。所选择的字体前面不要带“@”，另：字号大小是自动缩放的。</source>
        <translation>Note: only the font needs choosing. Do not choose a font whose name starts with “@”. The size is scaled automatically.</translation>
    </message>
    <message>
        <source>参数超限，注：一屏最多显示400题，“题板分布”重新填写后再保存。</source>
        <translation>Out of range. Note: one screen shows at most 400 questions; fill in “Board layout” again, then save.</translation>
    </message>
    <message>
        <source>注：“题目范围”出错！保存设置没有成功！</source>
        <translation>Note: the “Question range” is wrong! The settings were not saved!</translation>
    </message>
    <message>
        <source>图片文件*.jpg;*.bmp;*.gif</source>
        <translation>Picture files *.jpg;*.bmp;*.gif</translation>
    </message>
    <message>
        <source>图片文件*.jpg;*.bmp</source>
        <translation>Picture files *.jpg;*.bmp</translation>
    </message>
    <message>
        <source>图片格式无效（需RBG模式），或图片损坏！</source>
        <translation>Invalid picture format (RGB mode needed), or the picture is damaged!</translation>
    </message>
    <message>
        <source>设置没有保存：无法写入 data 文件夹（磁盘已满，或文件夹只读）。改动只在本次运行中有效。</source>
        <translation>The settings were not saved: the data folder cannot be written (the disk is full or the folder is read-only). The changes hold for this run only.</translation>
    </message>
    <message>
        <source>这些设置文件的内容无效（空白、不是数值或超出范围），已改用默认值，保存后才会写回：%1</source>
        <translation>These settings files hold no usable value (empty, not a number or out of range) and were read as their defaults; they are written again only when you save: %1</translation>
    </message>
</context>
<context>
    <name>Show</name>
    <message>
        <source>提示：无法在文件夹“%1”中保存已答记录（文件夹不存在、只读或磁盘已满）。本次用过的题目照常标记，但下次打开时不会被记住。</source>
        <translation>Note: cannot save which questions were used in the folder “%1” (the folder is missing or read-only, or the disk is full). The questions used now are marked as usual, but will not be remembered next time.</translation>
    </message>
</context>
<context>
    <name>SoundEffects</name>
    <message>
        <source>闪亮登场</source>
        <translation>Dazzling entrance</translation>
    </message>
    <message>
        <source>隆重登场</source>
        <translation>Grand entrance</translation>
    </message>
    <message>
        <source>欢呼</source>
        <translation>Cheering</translation>
    </message>
    <message>
        <source>众人鼓掌</source>
        <translation>Crowd applause</translation>
    </message>
    <message>
        <source>鼓掌(10人左右)</source>
        <translation>Applause (about 10 people)</translation>
    </message>
    <message>
        <source>轻松喝彩</source>
        <translation>Light cheers</translation>
    </message>
    <message>
        <source>起哄</source>
        <translation>Crowd whooping</translation>
    </message>
    <message>
        <source>倒彩加鼓掌</source>
        <translation>Boos and applause</translation>
    </message>
    <message>
        <source>鼓</source>
        <translation>Drum</translation>
    </message>
    <message>
        <source>作嘘</source>
        <translation>Booing</translation>
    </message>
    <message>
        <source>惊讶</source>
        <translation>Surprise</translation>
    </message>
    <message>
        <source>意外</source>
        <translation>Oops</translation>
    </message>
    <message>
        <source>怪笑</source>
        <translation>Weird laugh</translation>
    </message>
    <message>
        <source>对抗鼓（循环）</source>
        <translation>Battle drums (loop)</translation>
    </message>
    <message>
        <source>啦啦啦（循环）</source>
        <translation>La la la (loop)</translation>
    </message>
    <message>
        <source>自定义1（循环）</source>
        <translation>Custom 1 (loop)</translation>
    </message>
    <message>
        <source>自定义2（单播一次）</source>
        <translation>Custom 2 (play once)</translation>
    </message>
    <message>
        <source>即时音效</source>
        <translation>Sound effects</translation>
    </message>
</context>
<context>
    <name>TemplateHelpScreen</name>
    <message>
        <source>选项A</source>
        <translation>Option A</translation>
    </message>
    <message>
        <source>选项B</source>
        <translation>Option B</translation>
    </message>
    <message>
        <source>选项C</source>
        <translation>Option C</translation>
    </message>
    <message>
        <source>选项D</source>
        <translation>Option D</translation>
    </message>
    <message>
        <source>选项E</source>
        <translation>Option E</translation>
    </message>
    <message>
        <source>正确答案</source>
        <translation>Answer</translation>
    </message>
    <message>
        <source>题目内容</source>
        <translation>Question</translation>
    </message>
    <message>
        <source>A、北京</source>
        <translation>A. Beijing</translation>
    </message>
    <message>
        <source>B、上海</source>
        <translation>B. Shanghai</translation>
    </message>
    <message>
        <source>C、广州</source>
        <translation>C. Guangzhou</translation>
    </message>
    <message>
        <source>D、南京</source>
        <translation>D. Nanjing</translation>
    </message>
    <message>
        <source>中华人民共和国的首都是哪座城市？</source>
        <translation>Which city is the capital of China?</translation>
    </message>
    <message>
        <source>长江</source>
        <translation>Yangtze</translation>
    </message>
    <message>
        <source>中国最长的河流是________。</source>
        <translation>The longest river in China is the ________.</translation>
    </message>
    <message>
        <source>A、对</source>
        <translation>A. True</translation>
    </message>
    <message>
        <source>B、错</source>
        <translation>B. False</translation>
    </message>
    <message>
        <source>地球是太阳系中的一颗行星。</source>
        <translation>The Earth is a planet of the solar system.</translation>
    </message>
    <message>
        <source>A、氧气</source>
        <translation>A. Oxygen</translation>
    </message>
    <message>
        <source>B、氮气</source>
        <translation>B. Nitrogen</translation>
    </message>
    <message>
        <source>C、黄金</source>
        <translation>C. Gold</translation>
    </message>
    <message>
        <source>D、铁矿</source>
        <translation>D. Iron ore</translation>
    </message>
    <message>
        <source>下列哪些是空气的主要成分？</source>
        <translation>Which of these make up most of the air?</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>此电脑  &gt;  文档  &gt;  竞赛题库</source>
        <translation>This PC  &gt;  Documents  &gt;  Contest banks</translation>
    </message>
    <message>
        <source>桌面</source>
        <translation>Desktop</translation>
    </message>
    <message>
        <source>文档</source>
        <translation>Documents</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>此电脑</source>
        <translation>This PC</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>初赛</source>
        <translation>Heats</translation>
    </message>
    <message>
        <source>复赛</source>
        <translation>Semi-finals</translation>
    </message>
    <message>
        <source>决赛</source>
        <translation>Final</translation>
    </message>
    <message>
        <source>文件名(N)：</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>题库.xls</source>
        <translation>bank.xls</translation>
    </message>
    <message>
        <source>题库.txt</source>
        <translation>bank.txt</translation>
    </message>
    <message>
        <source>保存类型(T)：</source>
        <translation>Save as type:</translation>
    </message>
    <message>
        <source>Excel 97-2003 工作簿(*.xls)</source>
        <translation>Excel 97-2003 Workbook (*.xls)</translation>
    </message>
    <message>
        <source>文本文件(制表符分隔)(*.txt)</source>
        <translation>Text (Tab delimited) (*.txt)</translation>
    </message>
    <message>
        <source>Excel 工作簿(*.xlsx)</source>
        <translation>Excel Workbook (*.xlsx)</translation>
    </message>
    <message>
        <source>Excel 启用宏的工作簿(*.xlsm)</source>
        <translation>Excel Macro-Enabled Workbook (*.xlsm)</translation>
    </message>
    <message>
        <source>Unicode 文本(*.txt)</source>
        <translation>Unicode Text (*.txt)</translation>
    </message>
    <message>
        <source>CSV (逗号分隔)(*.csv)</source>
        <translation>CSV (Comma delimited) (*.csv)</translation>
    </message>
    <message>
        <source>保存(S)</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>文字题：题目模版样式：</source>
        <translation>Text questions: question bank template</translation>
    </message>
    <message>
        <source>注1：上面这是模版截图</source>
        <translation>Note 1: above is a picture of the template</translation>
    </message>
    <message>
        <source>注2：题目有效列数是7列：A、B、C、D、E是选项内容，F列是正确答案，G列是题目内容</source>
        <translation>Note 2: a question uses 7 columns: A, B, C, D and E are the options, column F is the correct answer, column G is the question</translation>
    </message>
    <message>
        <source>注3：题库XLS版本需是2003格式XLS，如不是打开另存一下即可，如下图：</source>
        <translation>Note 3: an .xls question bank must be in the Excel 97-2003 format; if it is not, open it and save it again as shown below:</translation>
    </message>
    <message>
        <source>注4：如电脑没有安装office,需另存为以下格式再打开</source>
        <translation>Note 4: if the computer has no Office installed, save the bank in the format below, then open that file</translation>
    </message>
</context>
</TS>
