-- SP_512_CON_FLAG_NF_EDI_PA
-- Parameters: remetente_id, ie_remetente
-- Returns: flag_edi
-- Tells whether a shipper has EDI invoices still waiting to be taken over:
-- 'S' when at least one exists, 'N' otherwise (also for a null shipper).
-- With a state registration only the invoices sent under it count (blanks
-- are ignored in the comparison) - a null or blank registration counts all.
-- Always answers one row.
SELECT CASE
         WHEN EXISTS (SELECT 1
                        FROM NOTA_FISCAL_EDI e
                       WHERE e.REMETENTE_ID = :remetente_id
                         AND e.NOTA_FISCAL_ID IS NULL
                         AND (COALESCE(TRIM(:ie_remetente), '') = ''
                              OR REPLACE(COALESCE(e.IE_REMETENTE, ''), ' ', '') = REPLACE(:ie_remetente, ' ', '')))
         THEN 'S'
         ELSE 'N'
       END AS flag_edi;
