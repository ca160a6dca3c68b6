<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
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
            <source>Найдено %1 сиротливых связей.</source>
            <translation>%1 link fixed.</translation>
        </message>
        <message>
            <source>Удалить?</source>
            <translation>Remove?</translation>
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
            <source>точка %1 записана в файле дважды</source>
            <translation>point %1 is stored twice in the file</translation>
        </message>
        <message>
            <source>связь %1 записана в файле дважды</source>
            <translation>link %1 is stored twice in the file</translation>
        </message>
        <message>
            <source>файл заблокирован другой программой</source>
            <translation>the file is locked by another program</translation>
        </message>
        <message>
            <source>Новые связи не сохранены в %1: %2</source>
            <translation>New links not saved to %1: %2</translation>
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
            <source>Удаление связей не сохранено в %1: %2</source>
            <translation>Removal of links not saved to %1: %2</translation>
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
            <source>Создать базу</source>
            <translation>Create new gps database</translation>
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
            <source>&lt;h3&gt;Marlwick&lt;/h3&gt;&lt;p&gt;Редактор gps баз (графов маршрутов) для скриптов бота Zelvar: точки и связи поверх карты мира, слежение за персонажем и запись его пути.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Связь с автором.&lt;/b&gt; Вопросы, ошибки и предложения оставляйте в трекере задач проекта; документация к программе устанавливается вместе с ней (share/doc/marlwick).&lt;/p&gt;&lt;p&gt;&lt;b&gt;Поблагодарить автора&lt;/b&gt; можно, сообщив о найденной ошибке, предложив улучшение или перевод, или рассказав о программе тем, кому она пригодится.&lt;/p&gt;</source>
            <translation>&lt;h3&gt;Marlwick&lt;/h3&gt;&lt;p&gt;An editor of gps databases (route graphs) for the scripts of the Zelvar bot: points and links over the world map, following a character and recording its path.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Contact the author.&lt;/b&gt; Leave questions, bug reports and suggestions in the project's issue tracker; the program's documentation is installed with it (share/doc/marlwick).&lt;/p&gt;&lt;p&gt;&lt;b&gt;To thank the author&lt;/b&gt;, report a bug you found, suggest an improvement or a translation, or tell others who may find the program useful.&lt;/p&gt;</translation>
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
            <source>RMouse + перемещение: перемещение карты
Ctrl + RMouse + перемещение: ускоренное перемещение карты
LMouse + перемещение: выделение нескольких точек
LMouse на точке: выделить её
LMouse на точке + перемещение: перещение точки
Кнопки с хоткеями Ctrl+1..2..3 позволяют редактировать связи на карте
  Просто ставим нужный режим и тыкаем по точкам
  Можно связывать точки просто зажав шифт
Изменения сохраняются в базу сразу.

Навигация по таблицам центрирует карту на выделенной в таблице точке
Таблица с точками дает возможность их редактировать (имя, коры, т.п.)

Скрипт запускать на уже заведенном в игру персе, после этого он появится в меню выбора чара в редакторе, где за ним можно начать следить или записывать его путь.

Параметры командной строки позволяют задавать следующие вещи:
  --winpos 0,0,1000,1000: задать расположение и размеры окна при запуске
  --dbpath "D: \path.db3": сразу открыть указанную базу
  --mappos 40000,40000: центрировать карту на заданной точке
  --maplevel 1: переключиться на уровень карты
  --port 6661: задать порт сервера (для подключения к редактору по сокету)
</source>
            <translation>RMouse + move: move map
Ctrl + RMouse + move: accelerated map movement
LMouse + move: select multiple points
LMouse on point: select it
LMouse on point + movement: point crossing
Hotkey buttons Ctrl+1..2..3 allow you to edit links on the map
  Just set the desired mode and poke points
  You can connect points by simply holding shift
Changes are saved to the database immediately.

Navigation table centers the map on the point highlighted in the table.
A table with points allows you to edit them (name, coordinates, etc.)

Run the script on a character already in the game, after which it will appear in the selection menu in the editor, where you can start following it or writing its path.

Command line options allow you to set the following things:
  --winpos 0,0,1000,1000: set the location and size of the window at startup
  --dbpath "D: \path.db3": immediately open the specified database
  --mappos 40000,40000: center the map at a given point
  --maplevel 1: switch to map level
  --port 6661: set the server port (for connecting to editor via socket)
</translation>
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
            <source>Файл маршрутов заблокирован другой программой, ожидание…</source>
            <translation>The route file is locked by another program, waiting…</translation>
        </message>
        <message>
            <source>Связать все выделенные точки</source>
            <translation>Link all selected points</translation>
        </message>
        <message>
            <source>Будет добавлено связей: %1. Продолжить?</source>
            <translation>%1 links will be added. Continue?</translation>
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
            <source>Будет удалено точек: %1 (вместе с их связями). Продолжить?</source>
            <translation>%1 points will be deleted, with their links. Continue?</translation>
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
            <source>записать точку %1</source>
            <translation>record point %1</translation>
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
    </context>
</TS>
