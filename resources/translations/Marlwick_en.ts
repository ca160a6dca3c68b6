<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>CharacterPainter</name>
    <message>
        <source>отключён, %1 с</source>
        <translation>disconnected, %1 s</translation>
    </message>
    <message>
        <source>%1 с</source>
        <translation>%1 s</translation>
    </message>
</context>
<context>
    <name>CmdParser</name>
    <message>
        <source>Место и размер окна при запуске, например 0,0,1000,1000</source>
        <translation>Position and size of the window at start, for example 0,0,1000,1000</translation>
    </message>
    <message>
        <source>Сразу открыть (или создать) эту базу</source>
        <translation>Open (or create) this database at start</translation>
    </message>
    <message>
        <source>файл</source>
        <translation>file</translation>
    </message>
    <message>
        <source>Центрировать карту на точке мира, например 40000,40000</source>
        <translation>Centre the map on this world point, for example 40000,40000</translation>
    </message>
    <message>
        <source>Переключиться на этот уровень карты</source>
        <translation>Switch to this map level</translation>
    </message>
    <message>
        <source>уровень</source>
        <translation>level</translation>
    </message>
    <message>
        <source>Порт сервера для скриптов бота (по умолчанию 6661, 0: выбирает система)</source>
        <translation>Port of the server for the bot scripts (default 6661, 0: the system chooses)</translation>
    </message>
    <message>
        <source>порт</source>
        <translation>port</translation>
    </message>
    <message>
        <source>Адрес сервера для скриптов бота (по умолчанию только 127.0.0.1 и ::1)</source>
        <translation>Address of the server for the bot scripts (default: only 127.0.0.1 and ::1)</translation>
    </message>
    <message>
        <source>адрес</source>
        <translation>address</translation>
    </message>
    <message>
        <source>Показать эту справку</source>
        <translation>Show this help</translation>
    </message>
    <message>
        <source>Показать версию программы</source>
        <translation>Show the program&apos;s version</translation>
    </message>
    <message>
        <source>Редактор gps баз (графов маршрутов) для скриптов бота</source>
        <translation>Editor of the gps databases (route graphs) of bot scripts</translation>
    </message>
    <message>
        <source>--listen ждёт числовой IP-адрес, например 0.0.0.0 или ::, а не «%1»</source>
        <translation>--listen needs a numeric IP address such as 0.0.0.0 or ::, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Список параметров: marlwick --help</source>
        <translation>For the list of options: marlwick --help</translation>
    </message>
    <message>
        <source>База, которую открыть (как --dbpath)</source>
        <translation>Database to open (as with --dbpath)</translation>
    </message>
    <message>
        <source>Можно открыть только одну базу, а названо %1: %2</source>
        <translation>Only one database can be opened, but %1 are named: %2</translation>
    </message>
    <message>
        <source>База названа дважды: --dbpath %1 и %2</source>
        <translation>The database is named twice: --dbpath %1 and %2</translation>
    </message>
</context>
<context>
    <name>Core</name>
    <message>
        <source>Подключение бота отклонено: достигнут предел в %1 подключённых ботов</source>
        <translation>Bot connection refused: the limit of %1 connected bots is reached</translation>
    </message>
    <message>
        <source>Для пути выделите ровно две точки: начало, затем конец</source>
        <translation>For a path select exactly two points: the start, then the end</translation>
    </message>
    <message>
        <source>Путь от точки %1: выберите «Путь сюда» на конечной точке</source>
        <translation>Path from point %1: choose “Path to here” on the end point</translation>
    </message>
    <message>
        <source>Путь к точке %1: выберите «Путь отсюда» на начальной точке</source>
        <translation>Path to point %1: choose “Path from here” on the start point</translation>
    </message>
    <message>
        <source>Проверки ещё обновляются; исправьте, когда они закончатся</source>
        <translation>The checks are still being updated; fix once they are done</translation>
    </message>
    <message>
        <source>Поиск пути %1 → %2…</source>
        <translation>Finding the path %1 → %2…</translation>
    </message>
    <message>
        <source>Выберите персонажа в списке аккаунтов</source>
        <translation>Choose a character in the account list</translation>
    </message>
    <message>
        <source>Для пути от персонажа выделите конечную точку</source>
        <translation>For a path from the character select the end point</translation>
    </message>
    <message>
        <source>Подключение бота закрыто: начатый отчёт не дописан за %1 с</source>
        <translation>Bot connection closed: a report it began was not finished within %1 s</translation>
    </message>
</context>
<context>
    <name>FileLostPrompt</name>
    <message>
        <source>Файл %1 заменён другой программой. Редактор больше ничего не записывает в прежний файл. Открыть файл, который теперь лежит по этому пути, или закрыть базу данных?</source>
        <translation>The file %1 was replaced by another program. The editor no longer writes to the previous file. Open the file now at this path, or close the database?</translation>
    </message>
    <message>
        <source>Файл %1 удалён другой программой. Редактор больше ничего не записывает в него. Открыть этот путь заново (будет создана пустая база) или закрыть базу данных?</source>
        <translation>The file %1 was deleted by another program. The editor no longer writes to it. Open this path again (an empty database will be created), or close the database?</translation>
    </message>
    <message>
        <source>Файл маршрутов потерян</source>
        <translation>Route file lost</translation>
    </message>
    <message>
        <source>Открыть снова</source>
        <translation>Reopen</translation>
    </message>
    <message>
        <source>Открыть файл снова</source>
        <translation>Reopen the file</translation>
    </message>
    <message>
        <source>Закрыть базу</source>
        <translation>Close database</translation>
    </message>
    <message>
        <source>Закрыть базу данных</source>
        <translation>Close the database</translation>
    </message>
</context>
<context>
    <name>FindDock</name>
    <message>
        <source>Поиск</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>Имя, #номер или координаты x, y</source>
        <translation>Name, #id or coordinates x, y</translation>
    </message>
    <message>
        <source>Что искать</source>
        <translation>Find what</translation>
    </message>
    <message>
        <source>Часть имени точки, номер точки (#123 или 123) или координаты (x, y или x y); Enter показывает первый найденный</source>
        <translation>Part of a point name, a point id (#123 or 123) or coordinates (x, y or x y); Enter shows the first match</translation>
    </message>
    <message>
        <source>Сколько найдено</source>
        <translation>Matches found</translation>
    </message>
    <message>
        <source>Найденные точки</source>
        <translation>Found points</translation>
    </message>
    <message>
        <source>Щелчок или Enter центрирует карту на найденном и выделяет точку</source>
        <translation>A click or Enter centres the map on the match and selects the point</translation>
    </message>
    <message>
        <source>Перейти к %1, %2</source>
        <translation>Go to %1, %2</translation>
    </message>
    <message>
        <source>Координаты</source>
        <translation>Coordinates</translation>
    </message>
    <message>
        <source>#%1  %2  (%3)</source>
        <translation>#%1  %2  (%3)</translation>
    </message>
    <message>
        <source>Ничего не найдено</source>
        <translation>Nothing found</translation>
    </message>
    <message>
        <source>Найдено: %1, показаны первые %2</source>
        <translation>Found: %1, showing the first %2</translation>
    </message>
    <message>
        <source>Найдено: %1</source>
        <translation>Found: %1</translation>
    </message>
</context>
<context>
    <name>GoToDialog</name>
    <message>
        <source>Перейти к координатам</source>
        <translation>Go to coordinates</translation>
    </message>
    <message>
        <source>Координаты мира (x, y или x y; z можно оставить):</source>
        <translation>World coordinates (x, y or x y; z may stay):</translation>
    </message>
    <message>
        <source>Координаты</source>
        <translation>Coordinates</translation>
    </message>
    <message>
        <source>Ошибка ввода</source>
        <translation>Input problem</translation>
    </message>
    <message>
        <source>Нужны два или три числа, например 40000, 40000</source>
        <translation>Two or three numbers are needed, for example 40000, 40000</translation>
    </message>
</context>
<context>
    <name>GpsDatabase</name>
    <message>
        <source>Не удалось открыть базу данных %1: %2</source>
        <translation>Cannot open the database %1: %2</translation>
    </message>
    <message>
        <source>не указан путь к файлу</source>
        <translation>no file path given</translation>
    </message>
    <message>
        <source>Не удалось создать базу данных %1: %2</source>
        <translation>Cannot create the database %1: %2</translation>
    </message>
    <message>
        <source>в файле нет таблиц point и link</source>
        <translation>the file has no point and link tables</translation>
    </message>
    <message>
        <source>Файл %1 не является базой маршрутов: %2</source>
        <translation>The file %1 is not a route database: %2</translation>
    </message>
    <message>
        <source>Не удалось прочитать базу данных %1: %2</source>
        <translation>Cannot read the database %1: %2</translation>
    </message>
    <message>
        <source>Удаление связи %1 не сохранено в %2: %3</source>
        <translation>Removing link %1 was not saved to %2: %3</translation>
    </message>
    <message>
        <source>Новая точка не сохранена в %1: %2</source>
        <translation>The new point was not saved to %1: %2</translation>
    </message>
    <message>
        <source>Новая связь не сохранена в %1: %2</source>
        <translation>The new link was not saved to %1: %2</translation>
    </message>
    <message>
        <source>Изменения точки %1 не сохранены в %2: %3</source>
        <translation>Changes of point %1 were not saved to %2: %3</translation>
    </message>
    <message>
        <source>Удаление точки %1 не сохранено в %2: %3</source>
        <translation>Removing point %1 was not saved to %2: %3</translation>
    </message>
    <message>
        <source>Изменения не сохранены в %1: не удалось завершить транзакцию: %2</source>
        <translation>Changes were not saved to %1: the transaction could not be committed: %2</translation>
    </message>
    <message>
        <source>база данных не открыта</source>
        <translation>the database is not open</translation>
    </message>
    <message>
        <source>Связи без точек</source>
        <translation>Links to missing points</translation>
    </message>
    <message numerus="yes">
        <source>Найдено связей с отсутствующими точками: %n. Удалить их из файла?</source>
        <translation>
            <numerusform>Found %n link to missing points. Delete it from the file?</numerusform>
            <numerusform>Found %n links to missing points. Delete them from the file?</numerusform>
        </translation>
    </message>
    <message>
        <source>точка %1 записана в файле дважды</source>
        <translation>point %1 is stored twice in the file</translation>
    </message>
    <message>
        <source>связь %1 записана в файле дважды</source>
        <translation>link %1 is stored twice in the file</translation>
    </message>
    <message>
        <source>Удаление связей не сохранено в %1: %2</source>
        <translation>Removal of links not saved to %1: %2</translation>
    </message>
    <message>
        <source>файл заблокирован другой программой</source>
        <translation>the file is locked by another program</translation>
    </message>
    <message>
        <source>точка %1 уже есть в памяти</source>
        <translation>point %1 is already in memory</translation>
    </message>
    <message>
        <source>связь %1 уже есть в памяти</source>
        <translation>link %1 is already in memory</translation>
    </message>
    <message>
        <source>координата %1 вне допустимых пределов</source>
        <translation>coordinate %1 is out of range</translation>
    </message>
    <message>
        <source>Новые связи не сохранены в %1: %2</source>
        <translation>New links not saved to %1: %2</translation>
    </message>
    <message>
        <source>точка %1 в файле изменена другой программой</source>
        <translation>point %1 was changed in the file by another program</translation>
    </message>
    <message>
        <source>связь %1 в файле изменена другой программой</source>
        <translation>link %1 was changed in the file by another program</translation>
    </message>
    <message>
        <source>связи в памяти не совпадают с записанными в шаге</source>
        <translation>the links in memory differ from those the step wrote</translation>
    </message>
    <message>
        <source>не удалось завершить транзакцию: %1</source>
        <translation>could not finish the transaction: %1</translation>
    </message>
    <message>
        <source>точка %1 удалена другой программой</source>
        <translation>point %1 was removed by another program</translation>
    </message>
    <message>
        <source>файл только что изменён другой программой, изменения перечитаны; повторите правку</source>
        <translation>the file was just changed by another program and has been reloaded; make the edit again</translation>
    </message>
    <message>
        <source>связь %1 удалена другой программой</source>
        <translation>link %1 was removed by another program</translation>
    </message>
    <message>
        <source>Удаление точек не сохранено в %1: %2</source>
        <translation>Deleting the points was not saved in %1: %2</translation>
    </message>
    <message>
        <source>Не удалось перечитать базу данных %1: %2</source>
        <translation>Could not reload the database %1: %2</translation>
    </message>
    <message numerus="yes">
        <source>выбранные точки удалены другой программой: %n</source>
        <translation>
            <numerusform>%n selected point was removed by another program</numerusform>
            <numerusform>%n selected points were removed by another program</numerusform>
        </translation>
    </message>
    <message>
        <source>файл заменён другой программой</source>
        <translation>the file was replaced by another program</translation>
    </message>
    <message>
        <source>файл удалён другой программой</source>
        <translation>the file was deleted by another program</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Marlwick</source>
        <translation>Marlwick</translation>
    </message>
    <message>
        <source>Панель управления</source>
        <translation>Control panel</translation>
    </message>
    <message>
        <source>Выделенные точки</source>
        <translation>Highlighted points</translation>
    </message>
    <message>
        <source>Связи выделенной точки</source>
        <translation>Edges of selected point</translation>
    </message>
    <message>
        <source>CTRL+1</source>
        <translation>CTRL+1</translation>
    </message>
    <message>
        <source>CTRL+2</source>
        <translation>CTRL+2</translation>
    </message>
    <message>
        <source>CTRL+3</source>
        <translation>CTRL+3</translation>
    </message>
    <message>
        <source>CTRL+A</source>
        <translation>CTRL+A</translation>
    </message>
    <message>
        <source>CTRL+O</source>
        <translation>CTRL+O</translation>
    </message>
    <message>
        <source>CTRL+N</source>
        <translation>CTRL+N</translation>
    </message>
    <message>
        <source>CTRL+W</source>
        <translation>CTRL+W</translation>
    </message>
    <message>
        <source>CTRL+Q</source>
        <translation>CTRL+Q</translation>
    </message>
    <message>
        <source>F1</source>
        <translation>F1</translation>
    </message>
    <message>
        <source>Открыть базу</source>
        <translation>Open gps database</translation>
    </message>
    <message>
        <source>Файлы базы жпс (*.db3)</source>
        <translation>Gps database file (*.db3)</translation>
    </message>
    <message>
        <source>Папка с картами</source>
        <translation>Maps directory</translation>
    </message>
    <message>
        <source>Удалить выбранные точки</source>
        <translation>Remove selected points  (Del)</translation>
    </message>
    <message>
        <source>Удалить все связи у выбранных точек</source>
        <translation>Delete all edges from selected points</translation>
    </message>
    <message>
        <source>Связать все выбранные точки</source>
        <translation>Link all selected points</translation>
    </message>
    <message>
        <source>Добавлять двухстороннюю связь (CTRL+1)</source>
        <translation>Add undirected edge (CTRL+1)</translation>
    </message>
    <message>
        <source>Добавлять одностороннюю связь (CTRL+2)</source>
        <translation>Add directed edge (CTRL+2)</translation>
    </message>
    <message>
        <source>Удалять связь (CTRL+3)</source>
        <translation>Remove edge (CTRL+3)</translation>
    </message>
    <message>
        <source>Аккаунт, за которым следить</source>
        <translation>Account to follow</translation>
    </message>
    <message>
        <source>Следить за выбранным персом</source>
        <translation>Follow the selected account</translation>
    </message>
    <message>
        <source>Добавлять точку при перемещении выбранного перса</source>
        <translation>Add a point when selected character moves</translation>
    </message>
    <message>
        <source>Добавить точку в координатах персонажа (CTRL+A)</source>
        <translation>Add a point with the character coordinates (CTRL+A)</translation>
    </message>
    <message>
        <source>Уровень карты (SCROLL)</source>
        <translation>Map level (SCROLL)</translation>
    </message>
    <message>
        <source>Копировать выделенную в таблице точку (координаты через запятую)</source>
        <translation>Copy the selected point in the table (coordinates separated by commas)</translation>
    </message>
    <message>
        <source>Копировать выделенную в таблице точку (координаты через пробел)</source>
        <translation>Copy the selected point in the table (space separated coordinates)</translation>
    </message>
    <message>
        <source>Отдалить</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>Приблизить</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Тема</source>
        <translation>Theme</translation>
    </message>
    <message>
        <source>Открыть бд</source>
        <translation>Open db</translation>
    </message>
    <message>
        <source>Создать бд</source>
        <translation>Create db</translation>
    </message>
    <message>
        <source>Закрыть бд</source>
        <translation>Close db</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Задать папку с картами</source>
        <translation>Set maps folder</translation>
    </message>
    <message>
        <source>Отображать названия</source>
        <translation>Show point names</translation>
    </message>
    <message>
        <source>Таблица выделенных точек</source>
        <translation>Highlighted points table</translation>
    </message>
    <message>
        <source>Таблица выделенных связей</source>
        <translation>Edges of highlighted point table</translation>
    </message>
    <message>
        <source>Язык</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Помощь</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>О программе</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Выгружать лишние тайлы</source>
        <translation>Unload tiles</translation>
    </message>
    <message>
        <source>Справка</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Создать или открыть базу</source>
        <translation>Create or open a gps database</translation>
    </message>
    <message>
        <source>Создать или открыть</source>
        <translation>Create or open</translation>
    </message>
    <message>
        <source>Удалить связи выбранных точек</source>
        <translation>Delete the links of the selected points</translation>
    </message>
    <message>
        <source>Связать выбранные точки</source>
        <translation>Link the selected points</translation>
    </message>
    <message>
        <source>Режим двухсторонней связи</source>
        <translation>Two-way link mode</translation>
    </message>
    <message>
        <source>Режим односторонней связи</source>
        <translation>One-way link mode</translation>
    </message>
    <message>
        <source>Режим удаления связи</source>
        <translation>Remove link mode</translation>
    </message>
    <message>
        <source>Аккаунт</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>Следить за персонажем</source>
        <translation>Follow the character</translation>
    </message>
    <message>
        <source>Записывать путь персонажа</source>
        <translation>Record the character&apos;s path</translation>
    </message>
    <message>
        <source>Точка в координатах персонажа</source>
        <translation>Point at the character&apos;s position</translation>
    </message>
    <message>
        <source>Уровень карты</source>
        <translation>Map level</translation>
    </message>
    <message>
        <source>Копировать координаты через запятую</source>
        <translation>Copy the coordinates separated by commas</translation>
    </message>
    <message>
        <source>Копировать координаты через пробел</source>
        <translation>Copy the coordinates separated by spaces</translation>
    </message>
    <message>
        <source>Выделенные точки: номер, координаты и имя; координаты и имя можно менять</source>
        <translation>Selected points: id, coordinates and name; coordinates and name can be edited</translation>
    </message>
    <message>
        <source>Карта</source>
        <translation>Map</translation>
    </message>
    <message>
        <source>Карта мира с точками и связями базы: правая кнопка двигает карту, колесо меняет масштаб, левая кнопка выделяет и двигает точки, двойной щелчок добавляет точку</source>
        <translation>World map with the database&apos;s points and links: the right button moves the map, the wheel zooms, the left button selects and moves points, a double click adds a point</translation>
    </message>
    <message>
        <source>Удалить выбранные точки</source>
        <comment>accessible name</comment>
        <translation>Delete the selected points</translation>
    </message>
    <message>
        <source>Связи выделенных точек: номер, начальная и конечная точки, односторонняя ли связь и её длина</source>
        <translation>Links of the selected points: id, start and end point, whether the link is one-way, and its length</translation>
    </message>
    <message>
        <source>Сервер ботов не работает</source>
        <translation>Bot server is not running</translation>
    </message>
    <message>
        <source>Сервер ботов: %1</source>
        <translation>Bot server: %1</translation>
    </message>
    <message>
        <source>не удалось слушать %1</source>
        <translation>cannot listen on %1</translation>
    </message>
    <message>
        <source>Внимание: %1</source>
        <translation>Warning: %1</translation>
    </message>
    <message>
        <source>Скрипты бота на этом компьютере подключаются к 127.0.0.1; пока сервер не слушает этот адрес, их отчёты не приходят.</source>
        <translation>Bot scripts on this computer connect to 127.0.0.1; while the server does not listen there, their reports do not arrive.</translation>
    </message>
    <message>
        <source>Состояние сервера ботов</source>
        <translation>Bot server status</translation>
    </message>
    <message>
        <source>Не удалось запустить браузер, чтобы показать %1.
Откройте эту страницу вручную.</source>
        <translation>No web browser could be started to show %1.
Please open this page yourself.</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Marlwick %1&lt;/h3&gt;&lt;p&gt;Редактор gps баз (графов маршрутов) для скриптов бота Zelvar: точки и связи поверх карты мира, слежение за персонажем и запись его пути.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Связь с автором.&lt;/b&gt; Вопросы, ошибки и предложения оставляйте в трекере задач проекта; документация к программе устанавливается вместе с ней (share/doc/marlwick).&lt;/p&gt;&lt;p&gt;&lt;b&gt;Поблагодарить автора&lt;/b&gt; можно, сообщив о найденной ошибке, предложив улучшение или перевод, или рассказав о программе тем, кому она пригодится.&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Marlwick %1&lt;/h3&gt;&lt;p&gt;An editor of gps databases (route graphs) for the scripts of the Zelvar bot: points and links over the world map, following a character and recording its path.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Contact the author.&lt;/b&gt; Leave questions, bug reports and suggestions in the project&apos;s issue tracker; the program&apos;s documentation is installed with it (share/doc/marlwick).&lt;/p&gt;&lt;p&gt;&lt;b&gt;To thank the author&lt;/b&gt;, report a bug you found, suggest an improvement or a translation, or tell others who may find the program useful.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Руководство пользователя</source>
        <translation>User guide</translation>
    </message>
    <message>
        <source>Для авторов скриптов бота</source>
        <translation>For bot script authors</translation>
    </message>
    <message>
        <source>Файл маршрутов заблокирован другой программой, ожидание…</source>
        <translation>The route file is locked by another program, waiting…</translation>
    </message>
    <message>
        <source>Связать все выделенные точки</source>
        <translation>Link all selected points</translation>
    </message>
    <message numerus="yes">
        <source>Будет добавлено связей: %1. Продолжить?</source>
        <translation>
            <numerusform>%1 link will be added. Continue?</numerusform>
            <numerusform>%1 links will be added. Continue?</numerusform>
        </translation>
    </message>
    <message>
        <source>Правка</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Отменить: %1</source>
        <translation>Undo: %1</translation>
    </message>
    <message>
        <source>Отменить</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Повторить: %1</source>
        <translation>Redo: %1</translation>
    </message>
    <message>
        <source>Повторить</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>История правок</source>
        <translation>Edit history</translation>
    </message>
    <message>
        <source>Список шагов правки</source>
        <translation>List of edit steps</translation>
    </message>
    <message>
        <source>&lt;открытие базы&gt;</source>
        <translation>&lt;database opened&gt;</translation>
    </message>
    <message>
        <source>Удаление точек</source>
        <translation>Delete points</translation>
    </message>
    <message>
        <source>Убрать выбранного персонажа из списка</source>
        <translation>Remove the chosen character from the list</translation>
    </message>
    <message>
        <source>Показывать следы персонажей</source>
        <translation>Show character trails</translation>
    </message>
    <message>
        <source>Запись пути...</source>
        <translation>Recording...</translation>
    </message>
    <message>
        <source>Убрать персонажа</source>
        <translation>Remove character</translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Слежение приостановлено: нажмите F или эту кнопку, чтобы продолжить</source>
        <translation>Following paused: press F or this button to go on</translation>
    </message>
    <message>
        <source>Нет точек, которые можно показать</source>
        <translation>There are no points to show</translation>
    </message>
    <message>
        <source>Нет выделенных точек</source>
        <translation>No points are selected</translation>
    </message>
    <message>
        <source>%1 (нет файла)</source>
        <translation>%1 (file missing)</translation>
    </message>
    <message>
        <source>Нет недавних файлов</source>
        <translation>No recent files</translation>
    </message>
    <message>
        <source>Файла больше нет: %1</source>
        <translation>The file is gone: %1</translation>
    </message>
    <message>
        <source>Недавние файлы</source>
        <translation>Recent files</translation>
    </message>
    <message>
        <source>Убрать отсутствующие файлы</source>
        <translation>Remove missing files</translation>
    </message>
    <message>
        <source>Очистить список</source>
        <translation>Clear the list</translation>
    </message>
    <message>
        <source>Найти точку…</source>
        <translation>Find point…</translation>
    </message>
    <message>
        <source>Перейти к координатам…</source>
        <translation>Go to coordinates…</translation>
    </message>
    <message>
        <source>Показать все точки</source>
        <translation>Fit all points</translation>
    </message>
    <message>
        <source>Приблизить к выделенным</source>
        <translation>Zoom to selection</translation>
    </message>
    <message>
        <source>CTRL+P</source>
        <translation>CTRL+P</translation>
    </message>
    <message>
        <source>Путь</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>Проверки маршрутов</source>
        <translation>Route checks</translation>
    </message>
    <message>
        <source>Путь от персонажа</source>
        <translation>Path from character</translation>
    </message>
    <message>
        <source>Путь отсюда</source>
        <translation>Path from here</translation>
    </message>
    <message>
        <source>Путь сюда</source>
        <translation>Path to here</translation>
    </message>
    <message>
        <source>Правая кнопка + перемещение: перемещение карты (с Ctrl втрое быстрее)
Колесо мыши или кнопки + и − на карте: масштаб относительно курсора
Левая кнопка на точке: выделить только её; с Ctrl при отпускании: добавить её к выделению или убрать из него
Левая кнопка на точке + перемещение: перемещение точки
Левая кнопка на пустом месте + перемещение: выделение точек рамкой
Двойной щелчок на пустом месте: новая точка (в режиме связи связанная с выделенными точками)
Shift + щелчок по точке (без режима связи): добавить или убрать двухстороннюю связь с выделенными точками
Del (карта в фокусе): удалить выделенные точки и их связи
Esc (карта в фокусе): снять выделение
Ctrl+1, Ctrl+2, Ctrl+3: режимы двухсторонней связи, односторонней связи и удаления связи; щелчок по точке в режиме меняет её связи с выделенными точками, повторное нажатие выключает режим
Ctrl+A: точка в координатах выбранного персонажа
Ctrl+X: показать или скрыть названия точек
Ctrl+F: найти точку по имени, номеру или координатам; Ctrl+G: перейти к координатам
Home: показать все точки; Shift+Home: приблизить к выделенным
Ctrl+P: путь от первой выделенной точки ко второй; правая кнопка на точке: путь отсюда или сюда; Esc на карте убирает путь
F8: проверки маршрутов
Изменения сохраняются в базу сразу.

Навигация по таблицам центрирует карту на выбранной в таблице точке.
В таблице точек можно менять координаты и имя.

Скрипт запускайте на персонаже, уже вошедшем в игру: после этого он появится в списке аккаунтов на панели, и за ним можно следить или записывать его путь.

Параметры командной строки:
  --winpos 0,0,1000,1000: расположение и размеры окна при запуске
  --dbpath &quot;routes/city.db3&quot;: сразу открыть (или создать) указанную базу
  --mappos 40000,40000: центрировать карту на заданной точке
  --maplevel 1: переключиться на уровень карты
  --port 6661: порт сервера для скриптов бота (0: выбирает система)
  --listen 0.0.0.0: адрес сервера для скриптов бота (по умолчанию только 127.0.0.1 и ::1)
  --help, --version: список параметров и версия программы
  marlwick routes.db3: сразу открыть указанную базу, как --dbpath
</source>
        <translation>Right button + move: moves the map (three times as fast with Ctrl)
Mouse wheel, or the + and − buttons on the map: zoom about the cursor
Left button on a point: select it alone; with Ctrl at the release: add it to the selection or remove it
Left button on a point + move: move the point
Left button on empty map + move: select points with a rubber band
Double click on empty map: a new point (with a link mode on, linked from the selected points)
Shift + click on a point (no link mode on): add or remove a two-way link with the selected points
Del (map focused): delete the selected points and their links
Esc (map focused): clear the selection
Ctrl+1, Ctrl+2, Ctrl+3: two-way link, one-way link and remove-link modes; in a mode a click on a point changes its links with the selected points, pressing again switches the mode off
Ctrl+A: a point at the selected character&apos;s position
Ctrl+X: show or hide the point names
Ctrl+F: find a point by name, id or coordinates; Ctrl+G: go to coordinates
Home: fit all points; Shift+Home: zoom to the selection
Ctrl+P: the path from the first selected point to the second; right button on a point: path from or to here; Esc on the map clears the path
F8: route checks
Changes are saved to the database immediately.

Moving through the tables centres the map on the point chosen in the table.
The points table lets you edit coordinates and names.

Start the script on a character that is already in the game: it then appears in the account list of the toolbar, where you can follow it or record its path.

Command line options:
  --winpos 0,0,1000,1000: position and size of the window at start
  --dbpath &quot;routes/city.db3&quot;: open (or create) this database at once
  --mappos 40000,40000: centre the map on this point
  --maplevel 1: switch to this map level
  --port 6661: port of the server for the bot scripts (0: the system chooses)
  --listen 0.0.0.0: address of the server for the bot scripts (default: only 127.0.0.1 and ::1)
  --help, --version: list of options and the program&apos;s version
  marlwick routes.db3: open this database at once, as --dbpath does
</translation>
    </message>
    <message numerus="yes">
        <source>Будет удалено точек: %n (вместе с их связями). Продолжить?</source>
        <translation>
            <numerusform>%n point will be deleted, with its links. Continue?</numerusform>
            <numerusform>%n points will be deleted, with their links. Continue?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MapStatus</name>
    <message>
        <source>Позиция курсора</source>
        <translation>Cursor position</translation>
    </message>
    <message>
        <source>Масштаб и уровень карты</source>
        <translation>Map scale and level</translation>
    </message>
    <message>
        <source>Точки, связи и выделение</source>
        <translation>Points, links and selection</translation>
    </message>
    <message>
        <source>Точек базы не видно</source>
        <translation>No point of the database is in view</translation>
    </message>
    <message>
        <source>Показать все (Home)</source>
        <translation>Fit all (Home)</translation>
    </message>
    <message>
        <source>Показать все точки</source>
        <translation>Fit all points</translation>
    </message>
    <message>
        <source>Подобрать масштаб и место так, чтобы были видны все точки</source>
        <translation>Choose the zoom and place so that every point is in view</translation>
    </message>
    <message>
        <source>x, y: —</source>
        <translation>x, y: —</translation>
    </message>
    <message>
        <source>x, y: %1, %2</source>
        <translation>x, y: %1, %2</translation>
    </message>
    <message>
        <source>%1 ед./пиксель · уровень %2</source>
        <translation>%1 units/pixel · level %2</translation>
    </message>
    <message>
        <source>Нет открытой базы</source>
        <translation>No database open</translation>
    </message>
    <message>
        <source>Точек: %1 · связей: %2 · выделено: %3</source>
        <translation>Points: %1 · links: %2 · selected: %3</translation>
    </message>
    <message>
        <source>1 ед./пиксель · уровень %1</source>
        <comment>one world unit per pixel</comment>
        <translation>1 unit/pixel · level %1</translation>
    </message>
</context>
<context>
    <name>PlayersModel</name>
    <message>
        <source>%1 (отключён)</source>
        <translation>%1 (disconnected)</translation>
    </message>
</context>
<context>
    <name>RecordingDialog</name>
    <message>
        <source>Запись пути</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>Как перемещения выбранного персонажа становятся точками. Расстояния в единицах мира, 0 выключает. Для пешей прогулки подойдут интервал 200, притяжение 100 и скачок 2000.</source>
        <translation>How the chosen character&apos;s movements become points. Distances are in world units, 0 switches an option off. For a walk, a spacing of 200, snapping at 100 and a jump limit of 2000 work well.</translation>
    </message>
    <message>
        <source>&amp;Наименьший интервал:</source>
        <translation>Minimum &amp;spacing:</translation>
    </message>
    <message>
        <source>&amp;Пропускать повторы последней точки</source>
        <translation>Skip &amp;repeats of the last point</translation>
    </message>
    <message>
        <source>П&amp;ритягивать к точкам ближе:</source>
        <translation>S&amp;nap to points closer than:</translation>
    </message>
    <message>
        <source>&amp;Новая цепочка после скачка дальше:</source>
        <translation>New &amp;chain after a jump farther than:</translation>
    </message>
    <message>
        <source>выкл.</source>
        <translation>off</translation>
    </message>
    <message>
        <source>Наименьший интервал</source>
        <translation>Minimum spacing</translation>
    </message>
    <message>
        <source>Точка ближе этого расстояния к последней записанной не добавляется</source>
        <translation>A report closer than this to the last recorded point adds nothing</translation>
    </message>
    <message>
        <source>Пропускать повторы</source>
        <translation>Skip repeats</translation>
    </message>
    <message>
        <source>Повтор последней записанной позиции ничего не добавляет</source>
        <translation>A repeat of the last recorded position adds nothing</translation>
    </message>
    <message>
        <source>Притяжение к точкам</source>
        <translation>Snap to points</translation>
    </message>
    <message>
        <source>Позиция ближе этого расстояния к существующей точке связывается с ней вместо новой точки</source>
        <translation>A report closer than this to an existing point is linked to that point instead of adding one</translation>
    </message>
    <message>
        <source>Предел скачка</source>
        <translation>Jump limit</translation>
    </message>
    <message>
        <source>Позиция дальше этого расстояния от последней записанной начинает новую цепочку</source>
        <translation>A report farther than this from the last recorded point starts a new chain</translation>
    </message>
</context>
<context>
    <name>RouteAnalyzer</name>
    <message>
        <source>Путь %1 → %2 сброшен: одной из точек больше нет</source>
        <translation>Path %1 → %2 cleared: one of its points is gone</translation>
    </message>
    <message numerus="yes">
        <source>Путь %1 → %2: длина %3, связей: %n</source>
        <translation>
            <numerusform>Path %1 → %2: length %3, %n link</numerusform>
            <numerusform>Path %1 → %2: length %3, %n links</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Нет пути от %1 до %2; отмечены точки, достижимые от %1: %n</source>
        <translation>
            <numerusform>No path from %1 to %2; the %n point reachable from %1 is marked</numerusform>
            <numerusform>No path from %1 to %2; the %n points reachable from %1 are marked</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RouteChecksDock</name>
    <message>
        <source>Проверка…</source>
        <translation>Checking…</translation>
    </message>
    <message>
        <source>Проверки маршрутов</source>
        <translation>Route checks</translation>
    </message>
    <message>
        <source>Выделить все</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Выделить точки всех находок выбранной проверки</source>
        <translation>Select the points of every finding of the chosen check</translation>
    </message>
    <message>
        <source>Исправить</source>
        <translation>Fix</translation>
    </message>
    <message>
        <source>Удалить точки без связей, слить совпадающие точки или удалить связи нулевой длины</source>
        <translation>Delete points without links, merge duplicate points or delete zero-length links</translation>
    </message>
    <message>
        <source>Проверки графа маршрутов с числом находок; выбор находки показывает её на карте</source>
        <translation>Checks of the route graph with their finding counts; choosing a finding shows it on the map</translation>
    </message>
    <message>
        <source>Выделить все находки</source>
        <translation>Select all findings</translation>
    </message>
    <message>
        <source>Исправить находки</source>
        <translation>Fix the findings</translation>
    </message>
    <message>
        <source>Состояние проверок</source>
        <translation>Checks status</translation>
    </message>
</context>
<context>
    <name>RouteChecksModel</name>
    <message>
        <source>%1 (%2): …</source>
        <translation>%1 (%2): …</translation>
    </message>
    <message>
        <source>%1 (%2): %3</source>
        <translation>%1 (%2): %3</translation>
    </message>
    <message>
        <source>Точки без связей</source>
        <translation>Points without links</translation>
    </message>
    <message>
        <source>Совпадающие точки</source>
        <translation>Duplicate points</translation>
    </message>
    <message>
        <source>Острова</source>
        <translation>Islands</translation>
    </message>
    <message>
        <source>Ловушки</source>
        <translation>Traps</translation>
    </message>
    <message>
        <source>Тупики</source>
        <translation>Dead ends</translation>
    </message>
    <message>
        <source>Длинные связи</source>
        <translation>Long links</translation>
    </message>
    <message>
        <source>Крутые связи</source>
        <translation>Steep links</translation>
    </message>
    <message>
        <source>Связи нулевой длины</source>
        <translation>Zero-length links</translation>
    </message>
    <message>
        <source>Строки файла</source>
        <translation>File rows</translation>
    </message>
    <message>
        <source>Точка %1</source>
        <translation>Point %1</translation>
    </message>
    <message>
        <source>Точки %1 и %2, расстояние %3</source>
        <translation>Points %1 and %2, distance %3</translation>
    </message>
    <message numerus="yes">
        <source>Часть из %n точек, первая %1</source>
        <translation>
            <numerusform>Part of %n point, first %1</numerusform>
            <numerusform>Part of %n points, first %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Компонента из %n точек, первая %1</source>
        <translation>
            <numerusform>Component of %n point, first %1</numerusform>
            <numerusform>Component of %n points, first %1</numerusform>
        </translation>
    </message>
    <message>
        <source>, из неё не выйти</source>
        <translation>, no way out</translation>
    </message>
    <message>
        <source>, в неё не попасть</source>
        <translation>, no way in</translation>
    </message>
    <message>
        <source>Связь %1 (%2 → %3), длина %4</source>
        <translation>Link %1 (%2 → %3), length %4</translation>
    </message>
    <message>
        <source>Связь %1 (%2 → %3), перепад высоты %4</source>
        <translation>Link %1 (%2 → %3), height difference %4</translation>
    </message>
    <message>
        <source>Связь %1 точки %2 с самой собой</source>
        <translation>Link %1 joins point %2 to itself</translation>
    </message>
    <message>
        <source>Связь %1 (%2 → %3) нулевой длины</source>
        <translation>Link %1 (%2 → %3) of zero length</translation>
    </message>
    <message>
        <source>Строка связи %1 (%2 → %3)</source>
        <translation>Link row %1 (%2 → %3)</translation>
    </message>
    <message>
        <source>: повторяет связь %1</source>
        <translation>: repeats link %1</translation>
    </message>
    <message>
        <source>: нет точки %1</source>
        <translation>: point %1 is missing</translation>
    </message>
</context>
<context>
    <name>RouteEditCommand</name>
    <message>
        <source>добавить точку %1</source>
        <translation>add point %1</translation>
    </message>
    <message>
        <source>добавить точку %1 у персонажа</source>
        <translation>add point %1 at the character</translation>
    </message>
    <message>
        <source>переместить точку %1</source>
        <translation>move point %1</translation>
    </message>
    <message>
        <source>изменить координату точки %1</source>
        <translation>change a coordinate of point %1</translation>
    </message>
    <message>
        <source>переименовать точку %1</source>
        <translation>rename point %1</translation>
    </message>
    <message>
        <source>изменить связи</source>
        <translation>change links</translation>
    </message>
    <message>
        <source>Отмена шага «%1» не сохранена в %2, шаг убран из истории: %3</source>
        <translation>Undoing “%1” was not saved in %2; the step was removed from the history: %3</translation>
    </message>
    <message>
        <source>Повтор шага «%1» не сохранён в %2, шаг убран из истории: %3</source>
        <translation>Redoing “%1” was not saved in %2; the step was removed from the history: %3</translation>
    </message>
    <message numerus="yes">
        <source>записать %n точек</source>
        <translation>
            <numerusform>record %n point</numerusform>
            <numerusform>record %n points</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>удалить %n точек</source>
        <translation>
            <numerusform>delete %n point</numerusform>
            <numerusform>delete %n points</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>удалить %n сиротливых связей</source>
        <translation>
            <numerusform>delete %n orphan link</numerusform>
            <numerusform>delete %n orphan links</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>связать все: %n связей</source>
        <translation>
            <numerusform>link all: %n link</numerusform>
            <numerusform>link all: %n links</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>добавить %n связей</source>
        <translation>
            <numerusform>add %n link</numerusform>
            <numerusform>add %n links</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>удалить %n связей</source>
        <translation>
            <numerusform>delete %n link</numerusform>
            <numerusform>delete %n links</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>слить %n совпадающих точек</source>
        <translation>
            <numerusform>merge %n duplicate point</numerusform>
            <numerusform>merge %n duplicate points</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SafetyCopy</name>
    <message>
        <source>Страховая копия %1 не сделана: файл больше %2 МБ</source>
        <translation>No safety copy of %1 was made: the file is larger than %2 MB</translation>
    </message>
    <message>
        <source>Страховая копия %1 не сделана: не удалось создать папку %2</source>
        <translation>No safety copy of %1 was made: the folder %2 could not be created</translation>
    </message>
    <message>
        <source>Страховая копия %1 не сделана: %2</source>
        <translation>No safety copy of %1 was made: %2</translation>
    </message>
</context>
<context>
    <name>ScaleBar</name>
    <message>
        <source>Масштабная линейка</source>
        <translation>Scale bar</translation>
    </message>
    <message>
        <source>%1 ед.</source>
        <translation>%1 units</translation>
    </message>
</context>
<context>
    <name>SelectedGpsPointsModel</name>
    <message>
        <source>Ключ</source>
        <translation>key</translation>
    </message>
    <message>
        <source>X</source>
        <translation>X</translation>
    </message>
    <message>
        <source>Y</source>
        <translation>Y</translation>
    </message>
    <message>
        <source>Z</source>
        <translation>Z</translation>
    </message>
    <message>
        <source>Имя</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>«%1» — не число: координата не изменена</source>
        <translation>“%1” is not a number: the coordinate is unchanged</translation>
    </message>
    <message>
        <source>%1 вне допустимых пределов (от -%2 до %2): координата не изменена</source>
        <translation>%1 is out of range (-%2 to %2): the coordinate is unchanged</translation>
    </message>
</context>
<context>
    <name>SelectedPointLinksModel</name>
    <message>
        <source>Ключ</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>Начальная</source>
        <translation>Startpoint</translation>
    </message>
    <message>
        <source>Конечная</source>
        <translation>Endpoint</translation>
    </message>
    <message>
        <source>-&gt; ?</source>
        <translation>-&gt; ?</translation>
    </message>
    <message>
        <source>Дистанция</source>
        <translation>Distance</translation>
    </message>
</context>
<context>
    <name>WorldMap</name>
    <message>
        <source>Перемещение персонажа не записано: файл заблокирован другой программой</source>
        <translation>Character movement not recorded: the file is locked by another program</translation>
    </message>
    <message numerus="yes">
        <source>добавлено точек: %n</source>
        <translation>
            <numerusform>%n point added</numerusform>
            <numerusform>%n points added</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>удалено точек: %n</source>
        <translation>
            <numerusform>%n point removed</numerusform>
            <numerusform>%n points removed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>удалено: %n</source>
        <translation>
            <numerusform>%n removed</numerusform>
            <numerusform>%n removed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>перемещено точек: %n</source>
        <translation>
            <numerusform>%n point moved</numerusform>
            <numerusform>%n points moved</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>перемещено: %n</source>
        <translation>
            <numerusform>%n moved</numerusform>
            <numerusform>%n moved</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>переименовано точек: %n</source>
        <translation>
            <numerusform>%n point renamed</numerusform>
            <numerusform>%n points renamed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>переименовано: %n</source>
        <translation>
            <numerusform>%n renamed</numerusform>
            <numerusform>%n renamed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>добавлено связей: %n</source>
        <translation>
            <numerusform>%n link added</numerusform>
            <numerusform>%n links added</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>удалено связей: %n</source>
        <translation>
            <numerusform>%n link removed</numerusform>
            <numerusform>%n links removed</numerusform>
        </translation>
    </message>
    <message>
        <source>Перечитано: файл изменён другой программой: %1</source>
        <translation>Reloaded: changed by another program: %1</translation>
    </message>
    <message numerus="yes">
        <source>изменено строк связей, не видных на карте: %n</source>
        <translation>
            <numerusform>%n link row not shown on the map changed</numerusform>
            <numerusform>%n link rows not shown on the map changed</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WorldWidget</name>
    <message>
        <source>не удаётся создать контекст OpenGL</source>
        <translation>no OpenGL context can be created</translation>
    </message>
    <message>
        <source>контекст OpenGL не удаётся сделать текущим</source>
        <translation>the OpenGL context cannot be made current</translation>
    </message>
    <message>
        <source>доступен только %1 %2.%3</source>
        <translation>only %1 %2.%3 is available</translation>
    </message>
    <message>
        <source>Карте нужен OpenGL %1.%2 (профиль core), а его нет: %3.</source>
        <translation>The map needs OpenGL %1.%2 (core profile), which is not available: %3.</translation>
    </message>
</context>
</TS>
