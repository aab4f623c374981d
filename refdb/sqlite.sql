-- What only the embedded engine's database holds, after schema.sql.
--
-- The version of the stored procedures: one row, whose VERSION every row
-- inserted into, updated in or deleted from STORED_PROCEDURES moves on, in the
-- same transaction. A connection keeps the definitions it has read until the
-- version moves; without this table it reads them again after every commit of
-- any other connection, whatever that commit changed.
CREATE TABLE STORED_PROCEDURES_VERSION (
    VERSION INTEGER NOT NULL
);
INSERT INTO STORED_PROCEDURES_VERSION (VERSION) VALUES (0);

CREATE TRIGGER STORED_PROCEDURES_INSERTED AFTER INSERT ON STORED_PROCEDURES
BEGIN
    UPDATE STORED_PROCEDURES_VERSION SET VERSION = VERSION + 1;
END;

CREATE TRIGGER STORED_PROCEDURES_UPDATED AFTER UPDATE ON STORED_PROCEDURES
BEGIN
    UPDATE STORED_PROCEDURES_VERSION SET VERSION = VERSION + 1;
END;

CREATE TRIGGER STORED_PROCEDURES_DELETED AFTER DELETE ON STORED_PROCEDURES
BEGIN
    UPDATE STORED_PROCEDURES_VERSION SET VERSION = VERSION + 1;
END;
