-- SP_512_CON_NF_PA_EDI
-- Parameters: embarcador_id, ie_embarcador
-- Returns: NOTA_FISCAL_EDI_ID, NUM_NOTA_FISCAL, SERIE, DATA_EMISSAO, DESTINATARIO_ID, END_DESTINATARIO_ID, IE_DESTINATARIO, NOME_DESTINATARIO, CPF_CNPJ_DESTINATARIO, VAL_DECLARADO, PESO_BRUTO, NUM_VOLUMES, VOLUME, VAL_AVERB_SEGURO
-- Lists the EDI invoices of a shipper that are still pending (not taken over:
-- NOTA_FISCAL_ID null), one row per EDI invoice ordered by invoice number and
-- then by id, for the user to select the ones to take over. The front end
-- feeds its selection arrays from the columns, in this order:
--   0 EDI invoice id, 1 invoice number, 2 series, 3 date of issue,
--   4 recipient id and 5 recipient's address id (as identified in PESSOA,
--   null when the recipient is not known), 6 recipient's state registration,
--   7 recipient's name and 8 tax number as received, 9 declared value,
--   10 gross weight, 11 number of packages, 12 cubic volume, 13 insured value.
-- With a state registration only the EDI invoices the shipper sent under it
-- are listed: both sides are compared without blanks, points, hyphens and
-- slashes, in capitals (110.042.490-114 is 110042490114). A null
-- registration, or one of nothing but those signs, lists all the shipper's
-- pending EDI invoices. No rows when there are none (also for a null shipper).
SELECT e.NOTA_FISCAL_EDI_ID    AS NOTA_FISCAL_EDI_ID,
       e.NUM_NOTA_FISCAL       AS NUM_NOTA_FISCAL,
       e.SERIE                 AS SERIE,
       e.DATA_EMISSAO          AS DATA_EMISSAO,
       e.DESTINATARIO_ID       AS DESTINATARIO_ID,
       e.END_DESTINATARIO_ID   AS END_DESTINATARIO_ID,
       e.IE_DESTINATARIO       AS IE_DESTINATARIO,
       e.NOME_DESTINATARIO     AS NOME_DESTINATARIO,
       e.CPF_CNPJ_DESTINATARIO AS CPF_CNPJ_DESTINATARIO,
       e.VAL_DECLARADO         AS VAL_DECLARADO,
       e.PESO_BRUTO            AS PESO_BRUTO,
       e.NUM_VOLUMES           AS NUM_VOLUMES,
       e.VOLUME                AS VOLUME,
       e.VAL_AVERB_SEGURO      AS VAL_AVERB_SEGURO
  FROM NOTA_FISCAL_EDI e
 WHERE e.REMETENTE_ID = :embarcador_id
   AND e.NOTA_FISCAL_ID IS NULL
   AND (COALESCE(REPLACE(REPLACE(REPLACE(REPLACE(:ie_embarcador, ' ', ''), '.', ''), '-', ''), '/', ''), '') = ''
        OR UPPER(REPLACE(REPLACE(REPLACE(REPLACE(COALESCE(e.IE_REMETENTE, ''), ' ', ''), '.', ''), '-', ''), '/', ''))
           = UPPER(REPLACE(REPLACE(REPLACE(REPLACE(:ie_embarcador, ' ', ''), '.', ''), '-', ''), '/', '')))
 ORDER BY e.NUM_NOTA_FISCAL, e.NOTA_FISCAL_EDI_ID;
