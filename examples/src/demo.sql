-- Demo sales database: customers, products, sales and their lines.
PRAGMA foreign_keys = ON;

CREATE TABLE CUSTOMERS (
  ID    INTEGER PRIMARY KEY,
  NAME  VARCHAR(60) NOT NULL,
  CITY  VARCHAR(40) NOT NULL
);

CREATE TABLE PRODUCTS (
  ID       INTEGER PRIMARY KEY,
  NAME     VARCHAR(60) NOT NULL,
  CATEGORY VARCHAR(40) NOT NULL,
  PRICE    NUMERIC(12,2) NOT NULL
);

CREATE TABLE SALES (
  ID          INTEGER PRIMARY KEY,
  SALE_DATE   DATE NOT NULL,
  CUSTOMER_ID INTEGER NOT NULL REFERENCES CUSTOMERS(ID),
  MANAGER     VARCHAR(40) NOT NULL
);

CREATE TABLE SALE_LINES (
  ID         INTEGER PRIMARY KEY,
  SALE_ID    INTEGER NOT NULL REFERENCES SALES(ID),
  PRODUCT_ID INTEGER NOT NULL REFERENCES PRODUCTS(ID),
  QTY        INTEGER NOT NULL,
  PRICE      NUMERIC(12,2) NOT NULL,
  AMOUNT     NUMERIC(12,2) NOT NULL
);

INSERT INTO CUSTOMERS (ID, NAME, CITY) VALUES
  (1, 'ООО "Ромашка"',      'Москва'),
  (2, 'ЗАО "Вектор"',       'Санкт-Петербург'),
  (3, 'ИП Петров',          'Казань'),
  (4, 'ООО "Северный ветер"', 'Архангельск'),
  (5, 'АО "Градиент"',      'Москва'),
  (6, 'ООО "Лесная поляна"', 'Казань'),
  (7, 'ИП Сидорова',        'Санкт-Петербург'),
  (8, 'ООО "Меридиан"',     'Новосибирск');

INSERT INTO PRODUCTS (ID, NAME, CATEGORY, PRICE) VALUES
  (1,  'Бумага А4',          'Канцтовары', 350.00),
  (2,  'Ручка шариковая',    'Канцтовары',  25.50),
  (3,  'Папка-регистратор',  'Канцтовары', 180.00),
  (4,  'Монитор 24"',        'Техника',  14990.00),
  (5,  'Клавиатура',         'Техника',   1290.00),
  (6,  'Мышь',               'Техника',    690.00),
  (7,  'Стол офисный',       'Мебель',    8900.00),
  (8,  'Кресло',             'Мебель',   12500.00),
  (9,  'Чай чёрный',         'Продукты',   220.00),
  (10, 'Кофе молотый',       'Продукты',   540.00);

-- Sixty sales over the first half of 2024, spread over customers and managers.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)
INSERT INTO SALES (ID, SALE_DATE, CUSTOMER_ID, MANAGER)
SELECT i,
       date('2024-01-01', '+' || ((i * 37) % 181) || ' days'),
       1 + (i * 5) % 8,
       CASE i % 3 WHEN 0 THEN 'Иванова' WHEN 1 THEN 'Смирнов' ELSE 'Кузнецова' END
FROM n;

-- One to four lines a sale.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150)
INSERT INTO SALE_LINES (ID, SALE_ID, PRODUCT_ID, QTY, PRICE, AMOUNT)
SELECT i, 1 + (i * 7) % 60, p.ID, 1 + (i * 3) % 9, p.PRICE, (1 + (i * 3) % 9) * p.PRICE
FROM n JOIN PRODUCTS p ON p.ID = 1 + (i * 13) % 10;

-- The cube's facts: one row per sale line with its dimensions.
CREATE VIEW SALES_FACTS AS
SELECT strftime('%Y-%m', s.SALE_DATE) AS MONTH, c.CITY, s.MANAGER, p.CATEGORY,
       l.QTY, l.AMOUNT
FROM SALE_LINES l
JOIN SALES s ON s.ID = l.SALE_ID
JOIN CUSTOMERS c ON c.ID = s.CUSTOMER_ID
JOIN PRODUCTS p ON p.ID = l.PRODUCT_ID;
