<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="ru">
<context>
    <name>CharacterPainter</name>
    <message>
        <source>отключён, %1 с</source>
        <translation>отключён, %1 с</translation>
    </message>
    <message>
        <source>%1 с</source>
        <translation>%1 с</translation>
    </message>
</context>
<context>
    <name>CmdParser</name>
    <message>
        <source>Место и размер окна при запуске, например 0,0,1000,1000</source>
        <translation>Место и размер окна при запуске, например 0,0,1000,1000</translation>
    </message>
    <message>
        <source>Сразу открыть (или создать) эту базу</source>
        <translation>Сразу открыть (или создать) эту базу</translation>
    </message>
    <message>
        <source>файл</source>
        <translation>файл</translation>
    </message>
    <message>
        <source>Центрировать карту на точке мира, например 40000,40000</source>
        <translation>Центрировать карту на точке мира, например 40000,40000</translation>
    </message>
    <message>
        <source>Переключиться на этот уровень карты</source>
        <translation>Переключиться на этот уровень карты</translation>
    </message>
    <message>
        <source>уровень</source>
        <translation>уровень</translation>
    </message>
    <message>
        <source>Порт сервера для скриптов бота (по умолчанию 6661, 0: выбирает система)</source>
        <translation>Порт сервера для скриптов бота (по умолчанию 6661, 0: выбирает система)</translation>
    </message>
    <message>
        <source>порт</source>
        <translation>порт</translation>
    </message>
    <message>
        <source>Адрес сервера для скриптов бота (по умолчанию только 127.0.0.1 и ::1)</source>
        <translation>Адрес сервера для скриптов бота (по умолчанию только 127.0.0.1 и ::1)</translation>
    </message>
    <message>
        <source>адрес</source>
        <translation>адрес</translation>
    </message>
    <message>
        <source>Показать эту справку</source>
        <translation>Показать эту справку</translation>
    </message>
    <message>
        <source>Показать версию программы</source>
        <translation>Показать версию программы</translation>
    </message>
    <message>
        <source>Редактор gps баз (графов маршрутов) для скриптов бота</source>
        <translation>Редактор gps баз (графов маршрутов) для скриптов бота</translation>
    </message>
    <message>
        <source>--listen ждёт числовой IP-адрес, например 0.0.0.0 или ::, а не «%1»</source>
        <translation>--listen ждёт числовой IP-адрес, например 0.0.0.0 или ::, а не «%1»</translation>
    </message>
    <message>
        <source>Список параметров: marlwick --help</source>
        <translation>Список параметров: marlwick --help</translation>
    </message>
    <message>
        <source>База, которую открыть (как --dbpath)</source>
        <translation>База, которую открыть (как --dbpath)</translation>
    </message>
    <message>
        <source>Можно открыть только одну базу, а названо %1: %2</source>
        <translation>Можно открыть только одну базу, а названо %1: %2</translation>
    </message>
    <message>
        <source>База названа дважды: --dbpath %1 и %2</source>
        <translation>База названа дважды: --dbpath %1 и %2</translation>
    </message>
</context>
<context>
    <name>Core</name>
    <message>
        <source>Подключение бота отклонено: достигнут предел в %1 подключённых ботов</source>
        <translation>Подключение бота отклонено: достигнут предел в %1 подключённых ботов</translation>
    </message>
    <message>
        <source>Для пути выделите ровно две точки: начало, затем конец</source>
        <translation>Для пути выделите ровно две точки: начало, затем конец</translation>
    </message>
    <message>
        <source>Путь от точки %1: выберите «Путь сюда» на конечной точке</source>
        <translation>Путь от точки %1: выберите «Путь сюда» на конечной точке</translation>
    </message>
    <message>
        <source>Путь к точке %1: выберите «Путь отсюда» на начальной точке</source>
        <translation>Путь к точке %1: выберите «Путь отсюда» на начальной точке</translation>
    </message>
    <message>
        <source>Проверки ещё обновляются; исправьте, когда они закончатся</source>
        <translation>Проверки ещё обновляются; исправьте, когда они закончатся</translation>
    </message>
    <message>
        <source>Поиск пути %1 → %2…</source>
        <translation>Поиск пути %1 → %2…</translation>
    </message>
    <message>
        <source>Выберите персонажа в списке аккаунтов</source>
        <translation>Выберите персонажа в списке аккаунтов</translation>
    </message>
    <message>
        <source>Для пути от персонажа выделите конечную точку</source>
        <translation>Для пути от персонажа выделите конечную точку</translation>
    </message>
    <message>
        <source>Подключение бота закрыто: начатый отчёт не дописан за %1 с</source>
        <translation>Подключение бота закрыто: начатый отчёт не дописан за %1 с</translation>
    </message>
</context>
<context>
    <name>FileLostPrompt</name>
    <message>
        <source>Файл %1 заменён другой программой. Редактор больше ничего не записывает в прежний файл. Открыть файл, который теперь лежит по этому пути, или закрыть базу данных?</source>
        <translation>Файл %1 заменён другой программой. Редактор больше ничего не записывает в прежний файл. Открыть файл, который теперь лежит по этому пути, или закрыть базу данных?</translation>
    </message>
    <message>
        <source>Файл %1 удалён другой программой. Редактор больше ничего не записывает в него. Открыть этот путь заново (будет создана пустая база) или закрыть базу данных?</source>
        <translation>Файл %1 удалён другой программой. Редактор больше ничего не записывает в него. Открыть этот путь заново (будет создана пустая база) или закрыть базу данных?</translation>
    </message>
    <message>
        <source>Файл маршрутов потерян</source>
        <translation>Файл маршрутов потерян</translation>
    </message>
    <message>
        <source>Открыть снова</source>
        <translation>Открыть снова</translation>
    </message>
    <message>
        <source>Открыть файл снова</source>
        <translation>Открыть файл снова</translation>
    </message>
    <message>
        <source>Закрыть базу</source>
        <translation>Закрыть базу</translation>
    </message>
    <message>
        <source>Закрыть базу данных</source>
        <translation>Закрыть базу данных</translation>
    </message>
</context>
<context>
    <name>FindDock</name>
    <message>
        <source>Поиск</source>
        <translation>Поиск</translation>
    </message>
    <message>
        <source>Имя, #номер или координаты x, y</source>
        <translation>Имя, #номер или координаты x, y</translation>
    </message>
    <message>
        <source>Что искать</source>
        <translation>Что искать</translation>
    </message>
    <message>
        <source>Часть имени точки, номер точки (#123 или 123) или координаты (x, y или x y); Enter показывает первый найденный</source>
        <translation>Часть имени точки, номер точки (#123 или 123) или координаты (x, y или x y); Enter показывает первый найденный</translation>
    </message>
    <message>
        <source>Сколько найдено</source>
        <translation>Сколько найдено</translation>
    </message>
    <message>
        <source>Найденные точки</source>
        <translation>Найденные точки</translation>
    </message>
    <message>
        <source>Щелчок или Enter центрирует карту на найденном и выделяет точку</source>
        <translation>Щелчок или Enter центрирует карту на найденном и выделяет точку</translation>
    </message>
    <message>
        <source>Перейти к %1, %2</source>
        <translation>Перейти к %1, %2</translation>
    </message>
    <message>
        <source>Координаты</source>
        <translation>Координаты</translation>
    </message>
    <message>
        <source>#%1  %2  (%3)</source>
        <translation>#%1  %2  (%3)</translation>
    </message>
    <message>
        <source>Ничего не найдено</source>
        <translation>Ничего не найдено</translation>
    </message>
    <message>
        <source>Найдено: %1, показаны первые %2</source>
        <translation>Найдено: %1, показаны первые %2</translation>
    </message>
    <message>
        <source>Найдено: %1</source>
        <translation>Найдено: %1</translation>
    </message>
</context>
<context>
    <name>GoToDialog</name>
    <message>
        <source>Перейти к координатам</source>
        <translation>Перейти к координатам</translation>
    </message>
    <message>
        <source>Координаты мира (x, y или x y; z можно оставить):</source>
        <translation>Координаты мира (x, y или x y; z можно оставить):</translation>
    </message>
    <message>
        <source>Координаты</source>
        <translation>Координаты</translation>
    </message>
    <message>
        <source>Ошибка ввода</source>
        <translation>Ошибка ввода</translation>
    </message>
    <message>
        <source>Нужны два или три числа, например 40000, 40000</source>
        <translation>Нужны два или три числа, например 40000, 40000</translation>
    </message>
</context>
<context>
    <name>GpsDatabase</name>
    <message>
        <source>Не удалось открыть базу данных %1: %2</source>
        <translation>Не удалось открыть базу данных %1: %2</translation>
    </message>
    <message>
        <source>не указан путь к файлу</source>
        <translation>не указан путь к файлу</translation>
    </message>
    <message>
        <source>Не удалось создать базу данных %1: %2</source>
        <translation>Не удалось создать базу данных %1: %2</translation>
    </message>
    <message>
        <source>в файле нет таблиц point и link</source>
        <translation>в файле нет таблиц point и link</translation>
    </message>
    <message>
        <source>Файл %1 не является базой маршрутов: %2</source>
        <translation>Файл %1 не является базой маршрутов: %2</translation>
    </message>
    <message>
        <source>Не удалось прочитать базу данных %1: %2</source>
        <translation>Не удалось прочитать базу данных %1: %2</translation>
    </message>
    <message>
        <source>Удаление связи %1 не сохранено в %2: %3</source>
        <translation>Удаление связи %1 не сохранено в %2: %3</translation>
    </message>
    <message>
        <source>Новая точка не сохранена в %1: %2</source>
        <translation>Новая точка не сохранена в %1: %2</translation>
    </message>
    <message>
        <source>Новая связь не сохранена в %1: %2</source>
        <translation>Новая связь не сохранена в %1: %2</translation>
    </message>
    <message>
        <source>Изменения точки %1 не сохранены в %2: %3</source>
        <translation>Изменения точки %1 не сохранены в %2: %3</translation>
    </message>
    <message>
        <source>Удаление точки %1 не сохранено в %2: %3</source>
        <translation>Удаление точки %1 не сохранено в %2: %3</translation>
    </message>
    <message>
        <source>Изменения не сохранены в %1: не удалось завершить транзакцию: %2</source>
        <translation>Изменения не сохранены в %1: не удалось завершить транзакцию: %2</translation>
    </message>
    <message>
        <source>база данных не открыта</source>
        <translation>база данных не открыта</translation>
    </message>
    <message>
        <source>Связи без точек</source>
        <translation>Связи без точек</translation>
    </message>
    <message numerus="yes">
        <source>Найдено связей с отсутствующими точками: %n. Удалить их из файла?</source>
        <translation>
            <numerusform>Найдена %n связь с отсутствующими точками. Удалить её из файла?</numerusform>
            <numerusform>Найдены %n связи с отсутствующими точками. Удалить их из файла?</numerusform>
            <numerusform>Найдено %n связей с отсутствующими точками. Удалить их из файла?</numerusform>
        </translation>
    </message>
    <message>
        <source>точка %1 записана в файле дважды</source>
        <translation>точка %1 записана в файле дважды</translation>
    </message>
    <message>
        <source>связь %1 записана в файле дважды</source>
        <translation>связь %1 записана в файле дважды</translation>
    </message>
    <message>
        <source>Удаление связей не сохранено в %1: %2</source>
        <translation>Удаление связей не сохранено в %1: %2</translation>
    </message>
    <message>
        <source>файл заблокирован другой программой</source>
        <translation>файл заблокирован другой программой</translation>
    </message>
    <message>
        <source>точка %1 уже есть в памяти</source>
        <translation>точка %1 уже есть в памяти</translation>
    </message>
    <message>
        <source>связь %1 уже есть в памяти</source>
        <translation>связь %1 уже есть в памяти</translation>
    </message>
    <message>
        <source>координата %1 вне допустимых пределов</source>
        <translation>координата %1 вне допустимых пределов</translation>
    </message>
    <message>
        <source>Новые связи не сохранены в %1: %2</source>
        <translation>Новые связи не сохранены в %1: %2</translation>
    </message>
    <message>
        <source>точка %1 в файле изменена другой программой</source>
        <translation>точка %1 в файле изменена другой программой</translation>
    </message>
    <message>
        <source>связь %1 в файле изменена другой программой</source>
        <translation>связь %1 в файле изменена другой программой</translation>
    </message>
    <message>
        <source>связи в памяти не совпадают с записанными в шаге</source>
        <translation>связи в памяти не совпадают с записанными в шаге</translation>
    </message>
    <message>
        <source>не удалось завершить транзакцию: %1</source>
        <translation>не удалось завершить транзакцию: %1</translation>
    </message>
    <message>
        <source>точка %1 удалена другой программой</source>
        <translation>точка %1 удалена другой программой</translation>
    </message>
    <message>
        <source>файл только что изменён другой программой, изменения перечитаны; повторите правку</source>
        <translation>файл только что изменён другой программой, изменения перечитаны; повторите правку</translation>
    </message>
    <message>
        <source>связь %1 удалена другой программой</source>
        <translation>связь %1 удалена другой программой</translation>
    </message>
    <message>
        <source>Удаление точек не сохранено в %1: %2</source>
        <translation>Удаление точек не сохранено в %1: %2</translation>
    </message>
    <message>
        <source>Не удалось перечитать базу данных %1: %2</source>
        <translation>Не удалось перечитать базу данных %1: %2</translation>
    </message>
    <message numerus="yes">
        <source>выбранные точки удалены другой программой: %n</source>
        <translation>
            <numerusform>%n выбранная точка удалена другой программой</numerusform>
            <numerusform>%n выбранные точки удалены другой программой</numerusform>
            <numerusform>%n выбранных точек удалены другой программой</numerusform>
        </translation>
    </message>
    <message>
        <source>файл заменён другой программой</source>
        <translation>файл заменён другой программой</translation>
    </message>
    <message>
        <source>файл удалён другой программой</source>
        <translation>файл удалён другой программой</translation>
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
        <translation>Панель управления</translation>
    </message>
    <message>
        <source>Выделенные точки</source>
        <translation>Выделенные точки</translation>
    </message>
    <message>
        <source>Связи выделенной точки</source>
        <translation>Связи выделенной точки</translation>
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
        <translation>Открыть gps базу</translation>
    </message>
    <message>
        <source>Файлы базы жпс (*.db3)</source>
        <translation>Файл gps (*.db3)</translation>
    </message>
    <message>
        <source>Папка с картами</source>
        <translation>Папка с картами</translation>
    </message>
    <message>
        <source>Удалить выбранные точки</source>
        <translation>Удалить выбранные точки  (Del)</translation>
    </message>
    <message>
        <source>Удалить все связи у выбранных точек</source>
        <translation>Удалить все связи у выбранных точек</translation>
    </message>
    <message>
        <source>Связать все выбранные точки</source>
        <translation>Связать все выбранные точки</translation>
    </message>
    <message>
        <source>Добавлять двухстороннюю связь (CTRL+1)</source>
        <translation>Добавлять двухстороннюю связь (CTRL+1)</translation>
    </message>
    <message>
        <source>Добавлять одностороннюю связь (CTRL+2)</source>
        <translation>Добавлять одностороннюю связь (CTRL+2)</translation>
    </message>
    <message>
        <source>Удалять связь (CTRL+3)</source>
        <translation>Удалять связь (CTRL+3)</translation>
    </message>
    <message>
        <source>Аккаунт, за которым следить</source>
        <translation>Аккаунт, за которым следить</translation>
    </message>
    <message>
        <source>Следить за выбранным персом</source>
        <translation>Следить за выбранным персом</translation>
    </message>
    <message>
        <source>Добавлять точку при перемещении выбранного перса</source>
        <translation>Добавлять точку при перемещении выбранного перса</translation>
    </message>
    <message>
        <source>Добавить точку в координатах персонажа (CTRL+A)</source>
        <translation>Добавить точку в координатах персонажа (CTRL+A)</translation>
    </message>
    <message>
        <source>Уровень карты (SCROLL)</source>
        <translation>Уровень карты (SCROLL)</translation>
    </message>
    <message>
        <source>Копировать выделенную в таблице точку (координаты через запятую)</source>
        <translation>Копировать выделенную в таблице точку (координаты через запятую)</translation>
    </message>
    <message>
        <source>Копировать выделенную в таблице точку (координаты через пробел)</source>
        <translation>Копировать выделенную в таблице точку (координаты через пробел)</translation>
    </message>
    <message>
        <source>Отдалить</source>
        <translation>Отдалить</translation>
    </message>
    <message>
        <source>Приблизить</source>
        <translation>Приблизить</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>Вид</translation>
    </message>
    <message>
        <source>Тема</source>
        <translation>Тема</translation>
    </message>
    <message>
        <source>Открыть бд</source>
        <translation>Открыть бд</translation>
    </message>
    <message>
        <source>Создать бд</source>
        <translation>Создать бд</translation>
    </message>
    <message>
        <source>Закрыть бд</source>
        <translation>Закрыть бд</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Задать папку с картами</source>
        <translation>Задать папку с картами</translation>
    </message>
    <message>
        <source>Отображать названия</source>
        <translation>Отображать названия точек</translation>
    </message>
    <message>
        <source>Таблица выделенных точек</source>
        <translation>Таблица выделенных точек</translation>
    </message>
    <message>
        <source>Таблица выделенных связей</source>
        <translation>Таблица выделенных связей</translation>
    </message>
    <message>
        <source>Язык</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>Помощь</source>
        <translation>Помощь</translation>
    </message>
    <message>
        <source>О программе</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Выгружать лишние тайлы</source>
        <translation>Выгружать лишние тайлы</translation>
    </message>
    <message>
        <source>Справка</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>Создать или открыть базу</source>
        <translation>Создать или открыть gps базу</translation>
    </message>
    <message>
        <source>Создать или открыть</source>
        <translation>Создать или открыть</translation>
    </message>
    <message>
        <source>Удалить связи выбранных точек</source>
        <translation>Удалить связи выбранных точек</translation>
    </message>
    <message>
        <source>Связать выбранные точки</source>
        <translation>Связать выбранные точки</translation>
    </message>
    <message>
        <source>Режим двухсторонней связи</source>
        <translation>Режим двухсторонней связи</translation>
    </message>
    <message>
        <source>Режим односторонней связи</source>
        <translation>Режим односторонней связи</translation>
    </message>
    <message>
        <source>Режим удаления связи</source>
        <translation>Режим удаления связи</translation>
    </message>
    <message>
        <source>Аккаунт</source>
        <translation>Аккаунт</translation>
    </message>
    <message>
        <source>Следить за персонажем</source>
        <translation>Следить за персонажем</translation>
    </message>
    <message>
        <source>Записывать путь персонажа</source>
        <translation>Записывать путь персонажа</translation>
    </message>
    <message>
        <source>Точка в координатах персонажа</source>
        <translation>Точка в координатах персонажа</translation>
    </message>
    <message>
        <source>Уровень карты</source>
        <translation>Уровень карты</translation>
    </message>
    <message>
        <source>Копировать координаты через запятую</source>
        <translation>Копировать координаты через запятую</translation>
    </message>
    <message>
        <source>Копировать координаты через пробел</source>
        <translation>Копировать координаты через пробел</translation>
    </message>
    <message>
        <source>Выделенные точки: номер, координаты и имя; координаты и имя можно менять</source>
        <translation>Выделенные точки: номер, координаты и имя; координаты и имя можно менять</translation>
    </message>
    <message>
        <source>Карта</source>
        <translation>Карта</translation>
    </message>
    <message>
        <source>Карта мира с точками и связями базы: правая кнопка двигает карту, колесо меняет масштаб, левая кнопка выделяет и двигает точки, двойной щелчок добавляет точку</source>
        <translation>Карта мира с точками и связями базы: правая кнопка двигает карту, колесо меняет масштаб, левая кнопка выделяет и двигает точки, двойной щелчок добавляет точку</translation>
    </message>
    <message>
        <source>Удалить выбранные точки</source>
        <comment>accessible name</comment>
        <translation>Удалить выбранные точки</translation>
    </message>
    <message>
        <source>Связи выделенных точек: номер, начальная и конечная точки, односторонняя ли связь и её длина</source>
        <translation>Связи выделенных точек: номер, начальная и конечная точки, односторонняя ли связь и её длина</translation>
    </message>
    <message>
        <source>Сервер ботов не работает</source>
        <translation>Сервер ботов не работает</translation>
    </message>
    <message>
        <source>Сервер ботов: %1</source>
        <translation>Сервер ботов: %1</translation>
    </message>
    <message>
        <source>не удалось слушать %1</source>
        <translation>не удалось слушать %1</translation>
    </message>
    <message>
        <source>Внимание: %1</source>
        <translation>Внимание: %1</translation>
    </message>
    <message>
        <source>Скрипты бота на этом компьютере подключаются к 127.0.0.1; пока сервер не слушает этот адрес, их отчёты не приходят.</source>
        <translation>Скрипты бота на этом компьютере подключаются к 127.0.0.1; пока сервер не слушает этот адрес, их отчёты не приходят.</translation>
    </message>
    <message>
        <source>Состояние сервера ботов</source>
        <translation>Состояние сервера ботов</translation>
    </message>
    <message>
        <source>Не удалось запустить браузер, чтобы показать %1.
Откройте эту страницу вручную.</source>
        <translation>Не удалось запустить браузер, чтобы показать %1.
Откройте эту страницу вручную.</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Marlwick %1&lt;/h3&gt;&lt;p&gt;Редактор gps баз (графов маршрутов) для скриптов бота Zelvar: точки и связи поверх карты мира, слежение за персонажем и запись его пути.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Связь с автором.&lt;/b&gt; Вопросы, ошибки и предложения оставляйте в трекере задач проекта; документация к программе устанавливается вместе с ней (share/doc/marlwick).&lt;/p&gt;&lt;p&gt;&lt;b&gt;Поблагодарить автора&lt;/b&gt; можно, сообщив о найденной ошибке, предложив улучшение или перевод, или рассказав о программе тем, кому она пригодится.&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Marlwick %1&lt;/h3&gt;&lt;p&gt;Редактор gps баз (графов маршрутов) для скриптов бота Zelvar: точки и связи поверх карты мира, слежение за персонажем и запись его пути.&lt;/p&gt;&lt;p&gt;&lt;b&gt;Связь с автором.&lt;/b&gt; Вопросы, ошибки и предложения оставляйте в трекере задач проекта; документация к программе устанавливается вместе с ней (share/doc/marlwick).&lt;/p&gt;&lt;p&gt;&lt;b&gt;Поблагодарить автора&lt;/b&gt; можно, сообщив о найденной ошибке, предложив улучшение или перевод, или рассказав о программе тем, кому она пригодится.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Руководство пользователя</source>
        <translation>Руководство пользователя</translation>
    </message>
    <message>
        <source>Для авторов скриптов бота</source>
        <translation>Для авторов скриптов бота</translation>
    </message>
    <message>
        <source>Файл маршрутов заблокирован другой программой, ожидание…</source>
        <translation>Файл маршрутов заблокирован другой программой, ожидание…</translation>
    </message>
    <message>
        <source>Связать все выделенные точки</source>
        <translation>Связать все выделенные точки</translation>
    </message>
    <message numerus="yes">
        <source>Будет добавлено связей: %1. Продолжить?</source>
        <translation>
            <numerusform>Будет добавлена %1 связь. Продолжить?</numerusform>
            <numerusform>Будут добавлены %1 связи. Продолжить?</numerusform>
            <numerusform>Будет добавлено %1 связей. Продолжить?</numerusform>
        </translation>
    </message>
    <message>
        <source>Правка</source>
        <translation>Правка</translation>
    </message>
    <message>
        <source>Отменить: %1</source>
        <translation>Отменить: %1</translation>
    </message>
    <message>
        <source>Отменить</source>
        <translation>Отменить</translation>
    </message>
    <message>
        <source>Повторить: %1</source>
        <translation>Повторить: %1</translation>
    </message>
    <message>
        <source>Повторить</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>История правок</source>
        <translation>История правок</translation>
    </message>
    <message>
        <source>Список шагов правки</source>
        <translation>Список шагов правки</translation>
    </message>
    <message>
        <source>&lt;открытие базы&gt;</source>
        <translation>&lt;открытие базы&gt;</translation>
    </message>
    <message>
        <source>Удаление точек</source>
        <translation>Удаление точек</translation>
    </message>
    <message>
        <source>Убрать выбранного персонажа из списка</source>
        <translation>Убрать выбранного персонажа из списка</translation>
    </message>
    <message>
        <source>Показывать следы персонажей</source>
        <translation>Показывать следы персонажей</translation>
    </message>
    <message>
        <source>Запись пути...</source>
        <translation>Запись пути...</translation>
    </message>
    <message>
        <source>Убрать персонажа</source>
        <translation>Убрать персонажа</translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>Слежение приостановлено: нажмите F или эту кнопку, чтобы продолжить</source>
        <translation>Слежение приостановлено: нажмите F или эту кнопку, чтобы продолжить</translation>
    </message>
    <message>
        <source>Нет точек, которые можно показать</source>
        <translation>Нет точек, которые можно показать</translation>
    </message>
    <message>
        <source>Нет выделенных точек</source>
        <translation>Нет выделенных точек</translation>
    </message>
    <message>
        <source>%1 (нет файла)</source>
        <translation>%1 (нет файла)</translation>
    </message>
    <message>
        <source>Нет недавних файлов</source>
        <translation>Нет недавних файлов</translation>
    </message>
    <message>
        <source>Файла больше нет: %1</source>
        <translation>Файла больше нет: %1</translation>
    </message>
    <message>
        <source>Недавние файлы</source>
        <translation>Недавние файлы</translation>
    </message>
    <message>
        <source>Убрать отсутствующие файлы</source>
        <translation>Убрать отсутствующие файлы</translation>
    </message>
    <message>
        <source>Очистить список</source>
        <translation>Очистить список</translation>
    </message>
    <message>
        <source>Найти точку…</source>
        <translation>Найти точку…</translation>
    </message>
    <message>
        <source>Перейти к координатам…</source>
        <translation>Перейти к координатам…</translation>
    </message>
    <message>
        <source>Показать все точки</source>
        <translation>Показать все точки</translation>
    </message>
    <message>
        <source>Приблизить к выделенным</source>
        <translation>Приблизить к выделенным</translation>
    </message>
    <message>
        <source>CTRL+P</source>
        <translation>CTRL+P</translation>
    </message>
    <message>
        <source>Путь</source>
        <translation>Путь</translation>
    </message>
    <message>
        <source>Проверки маршрутов</source>
        <translation>Проверки маршрутов</translation>
    </message>
    <message>
        <source>Путь от персонажа</source>
        <translation>Путь от персонажа</translation>
    </message>
    <message>
        <source>Путь отсюда</source>
        <translation>Путь отсюда</translation>
    </message>
    <message>
        <source>Путь сюда</source>
        <translation>Путь сюда</translation>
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
        <translation>Правая кнопка + перемещение: перемещение карты (с Ctrl втрое быстрее)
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
</translation>
    </message>
    <message numerus="yes">
        <source>Будет удалено точек: %n (вместе с их связями). Продолжить?</source>
        <translation>
            <numerusform>Будет удалена %n точка (вместе с её связями). Продолжить?</numerusform>
            <numerusform>Будут удалены %n точки (вместе с их связями). Продолжить?</numerusform>
            <numerusform>Будет удалено %n точек (вместе с их связями). Продолжить?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MapStatus</name>
    <message>
        <source>Позиция курсора</source>
        <translation>Позиция курсора</translation>
    </message>
    <message>
        <source>Масштаб и уровень карты</source>
        <translation>Масштаб и уровень карты</translation>
    </message>
    <message>
        <source>Точки, связи и выделение</source>
        <translation>Точки, связи и выделение</translation>
    </message>
    <message>
        <source>Точек базы не видно</source>
        <translation>Точек базы не видно</translation>
    </message>
    <message>
        <source>Показать все (Home)</source>
        <translation>Показать все (Home)</translation>
    </message>
    <message>
        <source>Показать все точки</source>
        <translation>Показать все точки</translation>
    </message>
    <message>
        <source>Подобрать масштаб и место так, чтобы были видны все точки</source>
        <translation>Подобрать масштаб и место так, чтобы были видны все точки</translation>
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
        <translation>%1 ед./пиксель · уровень %2</translation>
    </message>
    <message>
        <source>Нет открытой базы</source>
        <translation>Нет открытой базы</translation>
    </message>
    <message>
        <source>Точек: %1 · связей: %2 · выделено: %3</source>
        <translation>Точек: %1 · связей: %2 · выделено: %3</translation>
    </message>
    <message>
        <source>1 ед./пиксель · уровень %1</source>
        <comment>one world unit per pixel</comment>
        <translation>1 ед./пиксель · уровень %1</translation>
    </message>
</context>
<context>
    <name>PlayersModel</name>
    <message>
        <source>%1 (отключён)</source>
        <translation>%1 (отключён)</translation>
    </message>
</context>
<context>
    <name>RecordingDialog</name>
    <message>
        <source>Запись пути</source>
        <translation>Запись пути</translation>
    </message>
    <message>
        <source>Как перемещения выбранного персонажа становятся точками. Расстояния в единицах мира, 0 выключает. Для пешей прогулки подойдут интервал 200, притяжение 100 и скачок 2000.</source>
        <translation>Как перемещения выбранного персонажа становятся точками. Расстояния в единицах мира, 0 выключает. Для пешей прогулки подойдут интервал 200, притяжение 100 и скачок 2000.</translation>
    </message>
    <message>
        <source>&amp;Наименьший интервал:</source>
        <translation>&amp;Наименьший интервал:</translation>
    </message>
    <message>
        <source>&amp;Пропускать повторы последней точки</source>
        <translation>&amp;Пропускать повторы последней точки</translation>
    </message>
    <message>
        <source>П&amp;ритягивать к точкам ближе:</source>
        <translation>П&amp;ритягивать к точкам ближе:</translation>
    </message>
    <message>
        <source>&amp;Новая цепочка после скачка дальше:</source>
        <translation>&amp;Новая цепочка после скачка дальше:</translation>
    </message>
    <message>
        <source>выкл.</source>
        <translation>выкл.</translation>
    </message>
    <message>
        <source>Наименьший интервал</source>
        <translation>Наименьший интервал</translation>
    </message>
    <message>
        <source>Точка ближе этого расстояния к последней записанной не добавляется</source>
        <translation>Точка ближе этого расстояния к последней записанной не добавляется</translation>
    </message>
    <message>
        <source>Пропускать повторы</source>
        <translation>Пропускать повторы</translation>
    </message>
    <message>
        <source>Повтор последней записанной позиции ничего не добавляет</source>
        <translation>Повтор последней записанной позиции ничего не добавляет</translation>
    </message>
    <message>
        <source>Притяжение к точкам</source>
        <translation>Притяжение к точкам</translation>
    </message>
    <message>
        <source>Позиция ближе этого расстояния к существующей точке связывается с ней вместо новой точки</source>
        <translation>Позиция ближе этого расстояния к существующей точке связывается с ней вместо новой точки</translation>
    </message>
    <message>
        <source>Предел скачка</source>
        <translation>Предел скачка</translation>
    </message>
    <message>
        <source>Позиция дальше этого расстояния от последней записанной начинает новую цепочку</source>
        <translation>Позиция дальше этого расстояния от последней записанной начинает новую цепочку</translation>
    </message>
</context>
<context>
    <name>RouteAnalyzer</name>
    <message>
        <source>Путь %1 → %2 сброшен: одной из точек больше нет</source>
        <translation>Путь %1 → %2 сброшен: одной из точек больше нет</translation>
    </message>
    <message numerus="yes">
        <source>Путь %1 → %2: длина %3, связей: %n</source>
        <translation>
            <numerusform>Путь %1 → %2: длина %3, %n связь</numerusform>
            <numerusform>Путь %1 → %2: длина %3, %n связи</numerusform>
            <numerusform>Путь %1 → %2: длина %3, %n связей</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Нет пути от %1 до %2; отмечены точки, достижимые от %1: %n</source>
        <translation>
            <numerusform>Нет пути от %1 до %2; отмечена %n точка, достижимая от %1</numerusform>
            <numerusform>Нет пути от %1 до %2; отмечены %n точки, достижимые от %1</numerusform>
            <numerusform>Нет пути от %1 до %2; отмечено %n точек, достижимых от %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RouteChecksDock</name>
    <message>
        <source>Проверка…</source>
        <translation>Проверка…</translation>
    </message>
    <message>
        <source>Проверки маршрутов</source>
        <translation>Проверки маршрутов</translation>
    </message>
    <message>
        <source>Выделить все</source>
        <translation>Выделить все</translation>
    </message>
    <message>
        <source>Выделить точки всех находок выбранной проверки</source>
        <translation>Выделить точки всех находок выбранной проверки</translation>
    </message>
    <message>
        <source>Исправить</source>
        <translation>Исправить</translation>
    </message>
    <message>
        <source>Удалить точки без связей, слить совпадающие точки или удалить связи нулевой длины</source>
        <translation>Удалить точки без связей, слить совпадающие точки или удалить связи нулевой длины</translation>
    </message>
    <message>
        <source>Проверки графа маршрутов с числом находок; выбор находки показывает её на карте</source>
        <translation>Проверки графа маршрутов с числом находок; выбор находки показывает её на карте</translation>
    </message>
    <message>
        <source>Выделить все находки</source>
        <translation>Выделить все находки</translation>
    </message>
    <message>
        <source>Исправить находки</source>
        <translation>Исправить находки</translation>
    </message>
    <message>
        <source>Состояние проверок</source>
        <translation>Состояние проверок</translation>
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
        <translation>Точки без связей</translation>
    </message>
    <message>
        <source>Совпадающие точки</source>
        <translation>Совпадающие точки</translation>
    </message>
    <message>
        <source>Острова</source>
        <translation>Острова</translation>
    </message>
    <message>
        <source>Ловушки</source>
        <translation>Ловушки</translation>
    </message>
    <message>
        <source>Тупики</source>
        <translation>Тупики</translation>
    </message>
    <message>
        <source>Длинные связи</source>
        <translation>Длинные связи</translation>
    </message>
    <message>
        <source>Крутые связи</source>
        <translation>Крутые связи</translation>
    </message>
    <message>
        <source>Связи нулевой длины</source>
        <translation>Связи нулевой длины</translation>
    </message>
    <message>
        <source>Строки файла</source>
        <translation>Строки файла</translation>
    </message>
    <message>
        <source>Точка %1</source>
        <translation>Точка %1</translation>
    </message>
    <message>
        <source>Точки %1 и %2, расстояние %3</source>
        <translation>Точки %1 и %2, расстояние %3</translation>
    </message>
    <message numerus="yes">
        <source>Часть из %n точек, первая %1</source>
        <translation>
            <numerusform>Часть из %n точки, первая %1</numerusform>
            <numerusform>Часть из %n точек, первая %1</numerusform>
            <numerusform>Часть из %n точек, первая %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Компонента из %n точек, первая %1</source>
        <translation>
            <numerusform>Компонента из %n точки, первая %1</numerusform>
            <numerusform>Компонента из %n точек, первая %1</numerusform>
            <numerusform>Компонента из %n точек, первая %1</numerusform>
        </translation>
    </message>
    <message>
        <source>, из неё не выйти</source>
        <translation>, из неё не выйти</translation>
    </message>
    <message>
        <source>, в неё не попасть</source>
        <translation>, в неё не попасть</translation>
    </message>
    <message>
        <source>Связь %1 (%2 → %3), длина %4</source>
        <translation>Связь %1 (%2 → %3), длина %4</translation>
    </message>
    <message>
        <source>Связь %1 (%2 → %3), перепад высоты %4</source>
        <translation>Связь %1 (%2 → %3), перепад высоты %4</translation>
    </message>
    <message>
        <source>Связь %1 точки %2 с самой собой</source>
        <translation>Связь %1 точки %2 с самой собой</translation>
    </message>
    <message>
        <source>Связь %1 (%2 → %3) нулевой длины</source>
        <translation>Связь %1 (%2 → %3) нулевой длины</translation>
    </message>
    <message>
        <source>Строка связи %1 (%2 → %3)</source>
        <translation>Строка связи %1 (%2 → %3)</translation>
    </message>
    <message>
        <source>: повторяет связь %1</source>
        <translation>: повторяет связь %1</translation>
    </message>
    <message>
        <source>: нет точки %1</source>
        <translation>: нет точки %1</translation>
    </message>
</context>
<context>
    <name>RouteEditCommand</name>
    <message>
        <source>добавить точку %1</source>
        <translation>добавить точку %1</translation>
    </message>
    <message>
        <source>добавить точку %1 у персонажа</source>
        <translation>добавить точку %1 у персонажа</translation>
    </message>
    <message>
        <source>переместить точку %1</source>
        <translation>переместить точку %1</translation>
    </message>
    <message>
        <source>изменить координату точки %1</source>
        <translation>изменить координату точки %1</translation>
    </message>
    <message>
        <source>переименовать точку %1</source>
        <translation>переименовать точку %1</translation>
    </message>
    <message>
        <source>изменить связи</source>
        <translation>изменить связи</translation>
    </message>
    <message>
        <source>Отмена шага «%1» не сохранена в %2, шаг убран из истории: %3</source>
        <translation>Отмена шага «%1» не сохранена в %2, шаг убран из истории: %3</translation>
    </message>
    <message>
        <source>Повтор шага «%1» не сохранён в %2, шаг убран из истории: %3</source>
        <translation>Повтор шага «%1» не сохранён в %2, шаг убран из истории: %3</translation>
    </message>
    <message numerus="yes">
        <source>записать %n точек</source>
        <translation>
            <numerusform>записать %n точку</numerusform>
            <numerusform>записать %n точки</numerusform>
            <numerusform>записать %n точек</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>удалить %n точек</source>
        <translation>
            <numerusform>удалить %n точку</numerusform>
            <numerusform>удалить %n точки</numerusform>
            <numerusform>удалить %n точек</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>удалить %n сиротливых связей</source>
        <translation>
            <numerusform>удалить %n сиротливую связь</numerusform>
            <numerusform>удалить %n сиротливые связи</numerusform>
            <numerusform>удалить %n сиротливых связей</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>связать все: %n связей</source>
        <translation>
            <numerusform>связать все: %n связь</numerusform>
            <numerusform>связать все: %n связи</numerusform>
            <numerusform>связать все: %n связей</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>добавить %n связей</source>
        <translation>
            <numerusform>добавить %n связь</numerusform>
            <numerusform>добавить %n связи</numerusform>
            <numerusform>добавить %n связей</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>удалить %n связей</source>
        <translation>
            <numerusform>удалить %n связь</numerusform>
            <numerusform>удалить %n связи</numerusform>
            <numerusform>удалить %n связей</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>слить %n совпадающих точек</source>
        <translation>
            <numerusform>слить %n совпадающую точку</numerusform>
            <numerusform>слить %n совпадающие точки</numerusform>
            <numerusform>слить %n совпадающих точек</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SafetyCopy</name>
    <message>
        <source>Страховая копия %1 не сделана: файл больше %2 МБ</source>
        <translation>Страховая копия %1 не сделана: файл больше %2 МБ</translation>
    </message>
    <message>
        <source>Страховая копия %1 не сделана: не удалось создать папку %2</source>
        <translation>Страховая копия %1 не сделана: не удалось создать папку %2</translation>
    </message>
    <message>
        <source>Страховая копия %1 не сделана: %2</source>
        <translation>Страховая копия %1 не сделана: %2</translation>
    </message>
</context>
<context>
    <name>ScaleBar</name>
    <message>
        <source>Масштабная линейка</source>
        <translation>Масштабная линейка</translation>
    </message>
    <message>
        <source>%1 ед.</source>
        <translation>%1 ед.</translation>
    </message>
</context>
<context>
    <name>SelectedGpsPointsModel</name>
    <message>
        <source>Ключ</source>
        <translation>Ключ</translation>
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
        <translation>Имя</translation>
    </message>
    <message>
        <source>«%1» — не число: координата не изменена</source>
        <translation>«%1» — не число: координата не изменена</translation>
    </message>
    <message>
        <source>%1 вне допустимых пределов (от -%2 до %2): координата не изменена</source>
        <translation>%1 вне допустимых пределов (от -%2 до %2): координата не изменена</translation>
    </message>
</context>
<context>
    <name>SelectedPointLinksModel</name>
    <message>
        <source>Ключ</source>
        <translation>Ключ</translation>
    </message>
    <message>
        <source>Начальная</source>
        <translation>Начальная</translation>
    </message>
    <message>
        <source>Конечная</source>
        <translation>Конечная</translation>
    </message>
    <message>
        <source>-&gt; ?</source>
        <translation>-&gt; ?</translation>
    </message>
    <message>
        <source>Дистанция</source>
        <translation>Дистанция</translation>
    </message>
</context>
<context>
    <name>WorldMap</name>
    <message>
        <source>Перемещение персонажа не записано: файл заблокирован другой программой</source>
        <translation>Перемещение персонажа не записано: файл заблокирован другой программой</translation>
    </message>
    <message numerus="yes">
        <source>добавлено точек: %n</source>
        <translation>
            <numerusform>добавлена %n точка</numerusform>
            <numerusform>добавлены %n точки</numerusform>
            <numerusform>добавлено %n точек</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>удалено точек: %n</source>
        <translation>
            <numerusform>удалена %n точка</numerusform>
            <numerusform>удалены %n точки</numerusform>
            <numerusform>удалено %n точек</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>удалено: %n</source>
        <translation>
            <numerusform>удалена %n</numerusform>
            <numerusform>удалены %n</numerusform>
            <numerusform>удалено %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>перемещено точек: %n</source>
        <translation>
            <numerusform>перемещена %n точка</numerusform>
            <numerusform>перемещены %n точки</numerusform>
            <numerusform>перемещено %n точек</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>перемещено: %n</source>
        <translation>
            <numerusform>перемещена %n</numerusform>
            <numerusform>перемещены %n</numerusform>
            <numerusform>перемещено %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>переименовано точек: %n</source>
        <translation>
            <numerusform>переименована %n точка</numerusform>
            <numerusform>переименованы %n точки</numerusform>
            <numerusform>переименовано %n точек</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>переименовано: %n</source>
        <translation>
            <numerusform>переименована %n</numerusform>
            <numerusform>переименованы %n</numerusform>
            <numerusform>переименовано %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>добавлено связей: %n</source>
        <translation>
            <numerusform>добавлена %n связь</numerusform>
            <numerusform>добавлены %n связи</numerusform>
            <numerusform>добавлено %n связей</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>удалено связей: %n</source>
        <translation>
            <numerusform>удалена %n связь</numerusform>
            <numerusform>удалены %n связи</numerusform>
            <numerusform>удалено %n связей</numerusform>
        </translation>
    </message>
    <message>
        <source>Перечитано: файл изменён другой программой: %1</source>
        <translation>Перечитано: файл изменён другой программой: %1</translation>
    </message>
    <message numerus="yes">
        <source>изменено строк связей, не видных на карте: %n</source>
        <translation>
            <numerusform>изменена %n строка связей, не видная на карте</numerusform>
            <numerusform>изменены %n строки связей, не видные на карте</numerusform>
            <numerusform>изменено %n строк связей, не видных на карте</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WorldWidget</name>
    <message>
        <source>не удаётся создать контекст OpenGL</source>
        <translation>не удаётся создать контекст OpenGL</translation>
    </message>
    <message>
        <source>контекст OpenGL не удаётся сделать текущим</source>
        <translation>контекст OpenGL не удаётся сделать текущим</translation>
    </message>
    <message>
        <source>доступен только %1 %2.%3</source>
        <translation>доступен только %1 %2.%3</translation>
    </message>
    <message>
        <source>Карте нужен OpenGL %1.%2 (профиль core), а его нет: %3.</source>
        <translation>Карте нужен OpenGL %1.%2 (профиль core), а его нет: %3.</translation>
    </message>
</context>
</TS>
